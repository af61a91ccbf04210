// Persistent objects and collection items that carry a language id.
#pragma once

#include <cstdint>

#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

// A persistent object that belongs to one language (0: all languages).
class TXLocalizedPersistent : public TXPersistent {
 public:
  // The language the object belongs to.
  uint32_t LgID = 0;

  // Published: LgID (default 0).
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

// A collection item that belongs to one language (0: all languages).
class TXLocalizedCollectionItem : public TXCollectionItem {
 public:
  // The language the item belongs to.
  uint32_t LgID = 0;

  // Published: LgID (default 0).
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
