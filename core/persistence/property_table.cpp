/*
 * Answers what object XML asks of a property and a table: whether a property holds a sub-object,
 * whether it is written, whether it holds its default, lookup by name, and descent along the
 * parent chain.
 */
#include "core/persistence/property_table.h"

#include <algorithm>
#include <cctype>

bool TXProperty::IsObject() const {
  return Kind == TXPropertyKind::pkObject || Kind == TXPropertyKind::pkInterface ||
         Kind == TXPropertyKind::pkCollection;
}

bool TXProperty::IsStored(const TXPersistent& object) const { return !Stored || Stored(object); }

bool TXProperty::IsDefault(const TXPersistent& object) const {
  // Only scalar properties with a default and a getter qualify; variant equality also compares
  // alternatives, so int64 0 never equals double 0.0.
  return !IsObject() && Default.has_value() && Get && Get(object) == *Default;
}

// Exact, case-sensitive name; derived tables start with copies of their base's properties, so
// among duplicate names the base property is found first.
const TXProperty* TXPropertyTable::Find(std::string_view name) const {
  for (const TXProperty& p : Properties_)
    if (p.Name == name) return &p;
  return nullptr;
}

const TXBinaryProperty* TXPropertyTable::FindBinary(std::string_view name) const {
  const auto same = [name](const std::string& other) {
    return std::equal(other.begin(), other.end(), name.begin(), name.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const TXBinaryProperty& b : Binaries_)
    if (same(b.Name)) return &b;
  return nullptr;
}

bool TXPropertyTable::InheritsFrom(const TXPropertyTable& other) const {
  for (const TXPropertyTable* t = this; t != nullptr; t = t->Parent_)
    if (t == &other) return true;
  return false;
}
