/*
 * Wraps a persistent object with the class name its published property table reports, so the pair
 * can be written as object XML and read back. Borrow and Own set the same pointer, and Own also
 * keeps the unique owner that ReleaseOwned hands back. FromXml reads the class name first, picks
 * the target object, then reads its properties.
 */
#include "core/object/object_component.h"

#include "core/object/class_registry.h"
#include "core/persistence/object_xml.h"

void TXObjectComponent::Borrow(TXPersistent* object) {
  Owned_.reset();
  Obj_ = object;
  const TXPropertyTable* table = object ? object->PublishedProperties() : nullptr;
  ObjClassName = table ? table->ClassName() : std::string();
}

void TXObjectComponent::Own(TXOwned<TXPersistent> object) {
  TXPersistent* raw = object.get();
  // Borrow resets Owned_, so it must run before the new owner is stored, or it would free the
  // object just taken.
  Borrow(raw);
  Owned_ = std::move(object);
}

TXOwned<TXPersistent> TXObjectComponent::ReleaseOwned() {
  Obj_ = nullptr;
  return std::move(Owned_);
}

std::string TXObjectComponent::ToXml() const { return WriteObjectXml(*this); }

bool TXObjectComponent::FromXml(std::string_view xml, TXPersistent* supplied) {
  const auto className = ReadRootProperty(xml, "ObjClassName");
  if (!className) return false;
  const TXPropertyTable* suppliedTable = supplied ? supplied->PublishedProperties() : nullptr;
  // A supplied object is used only when its class name matches exactly; otherwise it is ignored
  // and a registry instance is created and owned instead.
  if (suppliedTable != nullptr && suppliedTable->ClassName() == *className) {
    Borrow(supplied);
  } else {
    TXOwned<TXPersistent> created = TXClassRegistry::Create(*className);
    if (!created) return false;
    Own(std::move(created));
  }
  return ReadObjectXml(xml, *this);
}

const TXPropertyTable& TXObjectComponent::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Root<TXObjectComponent>("TXObjectComponent")
          .String("ObjClassName", &TXObjectComponent::ObjClassName)
          .Object("Obj", [](TXObjectComponent& c) { return c.Obj(); });
  return table;
}

std::string ObjectToXml(const TXPersistent& object) {
  TXObjectComponent component;
  component.Borrow(const_cast<TXPersistent*>(&object));
  return component.ToXml();
}

bool ObjectFromXml(std::string_view xml, TXPersistent& object) {
  TXObjectComponent component;
  component.Borrow(&object);
  if (!ReadObjectXml(xml, component)) return false;
  return true;
}

TXOwned<TXPersistent> CreateObjectFromXml(std::string_view xml) {
  TXObjectComponent component;
  if (!component.FromXml(xml)) return nullptr;
  return component.ReleaseOwned();
}
