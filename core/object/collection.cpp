/*
 * Implements two kinds of owned lists. A collection builds each new item from its item-class table
 * and keeps it in a vector; items are named through IXNameable or a published string "Name"
 * property. An object list stores objects already created, of any class.
 */
#include "core/object/collection.h"

TXCollectionItem* TXCollection::Add() {
  TXOwned<TXPersistent> created = ItemClass_->Create();
  // If the created object is not a collection item, `created` still owns it and destroys it on
  // return, and null is returned.
  auto* item = dynamic_cast<TXCollectionItem*>(created.get());
  if (item == nullptr) return nullptr;
  // Ownership passes from `created` to Items_ only after the cast has succeeded.
  created.release();
  Items_.emplace_back(item);
  return item;
}

void TXCollection::Delete(size_t index) {
  // An index out of range is ignored, while Item() throws for one through at().
  if (index < Items_.size()) Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TXCollection::DisplayName(const TXCollectionItem& item) {
  // IXNameable comes first, then a string "Name" property, then the class name. An item with a
  // "Name" of another kind is shown by its class name.
  if (const auto* nameable = dynamic_cast<const IXNameable*>(&item)) return nameable->GetName();
  const TXPropertyTable* table = item.PublishedProperties();
  if (table == nullptr) return {};
  if (const TXProperty* p = table->Find("Name"); p && p->Kind == TXPropertyKind::pkString)
    return std::get<std::string>(p->Get(item));
  return table->ClassName();
}

void TXCollection::SetDisplayName(TXCollectionItem& item, const std::string& name) {
  if (auto* nameable = dynamic_cast<IXNameable*>(&item)) {
    nameable->SetName(name);
    return;
  }
  const TXPropertyTable* table = item.PublishedProperties();
  if (table == nullptr) return;
  // When the item has neither IXNameable nor a string "Name" property, nothing is set.
  if (const TXProperty* p = table->Find("Name"); p && p->Kind == TXPropertyKind::pkString)
    p->Set(item, name);
}

const TXPropertyTable& TXCollection::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Root<TXCollection>("TXCollection");
  return table;
}

TXPersistent* TXObjectList::Add(TXOwned<TXPersistent> object) {
  Items_.push_back(std::move(object));
  return Items_.back().get();
}

void TXObjectList::Delete(size_t index) {
  if (index < Items_.size()) Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(index));
}

const TXPropertyTable& TXObjectList::Properties() {
  static const TXPropertyTable table = TXPropertyTable::Root<TXObjectList>("TXObjectList");
  return table;
}
