// The wrapper that carries any object in object XML, with its class name.
#pragma once

#include <string>
#include <string_view>

#include "core/object/object.h"
#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

class TXObjectComponent : public TXComponent {
 public:
  // The class name of `Obj`, used to create it when reading.
  std::string ObjClassName;

  // The wrapped object, or null.
  TXPersistent* Obj() const { return Obj_; }
  // Wraps `object` without owning it.
  void Borrow(TXPersistent* object);
  // Wraps `object` and owns it.
  void Own(TXOwned<TXPersistent> object);
  // Gives up an owned object.
  TXOwned<TXPersistent> ReleaseOwned();

  // The component's XML: ObjClassName and Obj.
  std::string ToXml() const;
  // Reads XML written by ToXml: finds the class name, creates Obj from the registry
  // (or uses `supplied` when it is of that class) and reads it; false when the text is
  // not object XML or the class is unknown.
  bool FromXml(std::string_view xml, TXPersistent* supplied = nullptr);

  // Published: ObjClassName, Obj.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 private:
  TXOwned<TXPersistent> Owned_;
  TXPersistent* Obj_ = nullptr;
};

// The object XML of `object`: a component document whose Obj is `object`.
std::string ObjectToXml(const TXPersistent& object);
// Reads object XML into `object` property by property; the class named in the text is not
// checked against it.
bool ObjectFromXml(std::string_view xml, TXPersistent& object);
// A new object of the class the XML names, read from it; null when it cannot be made.
TXOwned<TXPersistent> CreateObjectFromXml(std::string_view xml);
