// Localised string collections.
#include "core/language/string_collection.h"

// The table extends the localized collection item's published properties with the string
// properties Name and Text, under the class name "TXStringItem". It is built once, on the first
// call.
const TXPropertyTable& TXStringItem::Properties() {
  static const TXPropertyTable table =
      TXPropertyTable::Derive<TXStringItem>(TXLocalizedCollectionItem::Properties(), "TXStringItem")
          .String("Name", &TXStringItem::Name)
          .String("Text", &TXStringItem::Text);
  return table;
}

// This is a linear scan in item order, and the first item with a matching LgID wins. When two
// items share an id, the later one is never returned.
const TXStringItem* TXStringCollection::Exact(uint32_t lgID) const {
  for (size_t i = 0; i < Count(); ++i)
    if ((*this)[i].LgID == lgID) return &(*this)[i];
  return nullptr;
}

const TXStringItem* TXStringCollection::Find(uint32_t lgID, bool fallback, bool allowEnglish) const {
  if (const TXStringItem* item = Exact(lgID)) return item;
  if (!fallback) return nullptr;
  // The low 8 bits give the primary-language entry, so 0x0407 is retried as 0x07.
  if (const TXStringItem* item = Exact(lgID & 0xFF)) return item;
  // This step is skipped when lgID is already the default, since the first lookup tried that id.
  if (lgID != DefaultLgID)
    if (const TXStringItem* item = Exact(DefaultLgID)) return item;
  if (const TXStringItem* item = Exact(0)) return item;
  if (allowEnglish && DefaultLgID != 9) return Exact(9);
  return nullptr;
}

std::string TXStringCollection::GetString(uint32_t lgID, bool fallback, bool allowEnglish) const {
  const TXStringItem* item = Find(lgID, fallback, allowEnglish);
  // Both a missing entry and an entry with empty text give an empty string.
  return item != nullptr ? item->Text : std::string();
}
