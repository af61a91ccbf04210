// Owned lists of persistent objects: collections of items of one class, and object lists
// whose entries may be of any registered class.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/object/object.h"
#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

// Items of one class, created by the collection and owned by it.
class TXCollection : public TXPersistent {
 public:
  // Items are created from `itemClass`, which must be able to create instances.
  explicit TXCollection(const TXPropertyTable& itemClass) : ItemClass_(&itemClass) {}

  // A new item at the end; null when the item class cannot create collection items.
  TXCollectionItem* Add();
  // Removes every item.
  void Clear() override { Items_.clear(); }
  // Removes item `index`.
  void Delete(size_t index);
  // The number of items.
  size_t Count() const { return Items_.size(); }
  // Item `index`.
  TXCollectionItem& Item(size_t index) const { return *Items_.at(index); }
  // The class of the items.
  const TXPropertyTable& ItemClass() const { return *ItemClass_; }

  // The name an item is shown and persisted with: its own name, its "Name" property, or
  // its class name.
  static std::string DisplayName(const TXCollectionItem& item);
  // Sets the name an item is persisted with, where it has one.
  static void SetDisplayName(TXCollectionItem& item, const std::string& name);

  // The collection's own published properties (none).
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 private:
  const TXPropertyTable* ItemClass_;
  std::vector<TXOwned<TXCollectionItem>> Items_;
};

// A collection with typed access to its items.
template <class I>
class TXTypedCollection : public TXCollection {
 public:
  TXTypedCollection() : TXCollection(I::Properties()) {}
  // A new item at the end.
  I& Add() { return static_cast<I&>(*TXCollection::Add()); }
  // Item `index`.
  I& operator[](size_t index) const { return static_cast<I&>(Item(index)); }
};

// Objects of any class, owned by the list; each is persisted with its class name.
class TXObjectList : public TXPersistent {
 public:
  // Appends `object` and returns it.
  TXPersistent* Add(TXOwned<TXPersistent> object);
  // Removes every object.
  void Clear() override { Items_.clear(); }
  // Removes object `index`.
  void Delete(size_t index);
  // The number of objects.
  size_t Count() const { return Items_.size(); }
  // Object `index`.
  TXPersistent& Item(size_t index) const { return *Items_.at(index); }

  // The list's own published properties (none).
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }

 private:
  std::vector<TXOwned<TXPersistent>> Items_;
};
