// Localised string collections: one entry per language, found with a fallback.
#pragma once

#include <cstdint>
#include <string>

#include "core/language/localized.h"
#include "core/object/collection.h"

// A named text in one language.
class TXStringItem : public TXLocalizedCollectionItem {
 public:
  std::string Name;
  std::string Text;

  bool IsEmpty() const override { return Name.empty() && Text.empty(); }

  // Published: LgID, Name, Text.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXStringCollection : public TXTypedCollection<TXStringItem> {
 public:
  // The language the collection was written in.
  uint32_t DefaultLgID = 9;

  // The entry for `lgID`. With `fallback`: that id; else its primary language (the low 8
  // bits); else, when `lgID` is not the default, the default language; else language 0;
  // else, with `allowEnglish` and a default other than 9, English. Without `fallback`
  // only the exact id. Null when none fits.
  const TXStringItem* Find(uint32_t lgID, bool fallback = true, bool allowEnglish = false) const;
  // The text of Find, or empty.
  std::string GetString(uint32_t lgID, bool fallback = true, bool allowEnglish = false) const;

 private:
  const TXStringItem* Exact(uint32_t lgID) const;
};
