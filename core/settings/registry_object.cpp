// Published properties to and from registry keys.
#include "core/settings/registry_object.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/object/collection.h"
#include "core/persistence/object_xml.h"
#include "core/persistence/property_table.h"

namespace {

// Hand-edited trees could nest without end; real settings are a few levels deep.
constexpr int kMaxDepth = 32;

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Registry names compare without case, so property lookup does too.
const TXProperty* FindProperty(const TXPropertyTable& table, std::string_view name) {
  for (const TXProperty& p : table.Properties())
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

bool IsSimple(const TXProperty& p) { return !p.IsObject() && p.Get && p.Set; }

template <class N>
std::optional<N> ParseNumber(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  N v{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// The property's value from a registry value; nullopt when it does not convert, so a
// hand-edited value of the wrong type leaves the property as it was.
std::optional<TXPropertyValue> Convert(const TXProperty& p, const TXRegistryValue& value) {
  if (value.Type == TXRegistryType::rtBinary) return std::nullopt;
  const bool number = value.Type == TXRegistryType::rtUInt32;
  const std::string text = number ? std::to_string(value.Number) : value.Text;
  switch (p.Kind) {
    case TXPropertyKind::pkInteger: {
      auto v = ParseNumber<int64_t>(text);
      if (!v || *v < INT32_MIN || *v > UINT32_MAX) return std::nullopt;
      return *v;
    }
    case TXPropertyKind::pkInt64: {
      auto v = ParseNumber<int64_t>(text);
      return v ? std::optional<TXPropertyValue>(*v) : std::nullopt;
    }
    case TXPropertyKind::pkFloat:
    case TXPropertyKind::pkDateTime: {
      auto v = ParseNumber<double>(text);
      return v ? std::optional<TXPropertyValue>(*v) : std::nullopt;
    }
    case TXPropertyKind::pkBool:
      // A switch written by hand as a number: 0 or 1.
      if (number) return value.Number <= 1 ? std::optional<TXPropertyValue>(int64_t{value.Number}) : std::nullopt;
      return ParsePropertyText(p, text);
    default:
      return ParsePropertyText(p, text);
  }
}

// "Item12" -> 12; nullopt for other names.
std::optional<size_t> ItemIndex(std::string_view name) {
  if (name.size() <= 4 || !SameText(name.substr(0, 4), "Item")) return std::nullopt;
  name.remove_prefix(4);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return ParseNumber<size_t>(name);
}

bool Write(IXRegistry& hive, const std::string& key, TXPersistent& object, int depth) {
  if (depth > kMaxDepth) return true;
  if (!hive.CreateKey(key)) return false;
  const TXPropertyTable* table = object.PublishedProperties();
  if (table != nullptr) {
    for (const TXProperty& p : table->Properties()) {
      if (!IsSimple(p) || !p.IsStored(object)) continue;
      std::string text;
      try {
        text = PropertyText(p, p.Get(object));
      } catch (...) {
        continue;  // a property that cannot be read is skipped
      }
      if (!hive.WriteValue(key, p.Name, TXRegistryValue::String(std::move(text)))) return false;
    }
    for (const TXProperty& p : table->Properties()) {
      if (!p.IsObject() || !p.Object || !p.IsStored(object)) continue;
      TXPersistent* child = p.Object(object);
      if (child == nullptr) continue;
      const std::string sub = JoinRegistryKey(key, p.Name);
      // Items from an earlier, longer collection must not come back on the next load.
      if (dynamic_cast<TXCollection*>(child) != nullptr && !hive.DeleteKey(sub)) return false;
      if (!Write(hive, sub, *child, depth + 1)) return false;
    }
  }
  if (auto* collection = dynamic_cast<TXCollection*>(&object)) {
    if (depth == 0) {  // a collection saved as the root: replace its items only
      for (const std::string& name : hive.SubKeys(key).value_or(std::vector<std::string>{}))
        if (ItemIndex(name) && !hive.DeleteKey(JoinRegistryKey(key, name))) return false;
    }
    for (size_t i = 0; i < collection->Count(); ++i)
      if (!Write(hive, JoinRegistryKey(key, "Item" + std::to_string(i)), collection->Item(i), depth + 1))
        return false;
  }
  return true;
}

bool Read(IXRegistry& hive, const std::string& key, TXPersistent& object, int depth) {
  if (depth > kMaxDepth) return true;
  auto values = hive.Values(key);
  if (!values) return false;
  auto subKeys = hive.SubKeys(key);
  if (!subKeys) return false;
  const TXPropertyTable* table = object.PublishedProperties();
  if (table != nullptr) {
    for (const TXRegistryEntry& entry : *values) {
      const TXProperty* p = FindProperty(*table, entry.Name);
      if (p == nullptr || !IsSimple(*p)) continue;
      try {
        if (auto v = Convert(*p, entry.Value)) p->Set(object, *v);
      } catch (...) {
        // one property's failure leaves the others to be read
      }
    }
  }
  if (auto* collection = dynamic_cast<TXCollection*>(&object)) {
    // Items in their numbered order: name order would put Item10 before Item2.
    std::stable_sort(subKeys->begin(), subKeys->end(), [](const std::string& a, const std::string& b) {
      const auto ia = ItemIndex(a), ib = ItemIndex(b);
      if (ia && ib) return *ia < *ib;
      return ia.has_value() && !ib.has_value();
    });
    for (const std::string& name : *subKeys) {
      TXCollectionItem* item = collection->Add();
      if (item == nullptr) break;
      Read(hive, JoinRegistryKey(key, name), *item, depth + 1);
    }
    return true;
  }
  if (table == nullptr) return true;
  for (const std::string& name : *subKeys) {
    const TXProperty* p = FindProperty(*table, name);
    if (p == nullptr || !p->IsObject() || !p->Object) continue;
    if (TXPersistent* child = p->Object(object)) Read(hive, JoinRegistryKey(key, name), *child, depth + 1);
  }
  return true;
}

}  // namespace

bool WriteObjectToRegistry(IXRegistry& hive, std::string_view key, TXPersistent& object) {
  return Write(hive, JoinRegistryKey(key, ""), object, 0);
}

bool ReadObjectFromRegistry(IXRegistry& hive, std::string_view key, TXPersistent& object) {
  return Read(hive, JoinRegistryKey(key, ""), object, 0);
}
