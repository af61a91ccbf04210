/*
 * Converts a persistent object tree to and from XML text with pugixml, driven by each class's
 * published property table. Writing works recursively. Scalar properties become "p" elements with
 * text and sub-objects become nested "o" elements. Collection and object-list entries become "i"
 * elements, and binary properties come last as hex text, with every line feed turned into CR LF.
 * Reading follows the same element names back into an existing object: names are matched exactly,
 * binary names without case, and list items are recreated through the class registry. Nesting
 * deeper than kObjectXmlMaxDepth is not followed.
 */
#include "core/persistence/object_xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>

#include "core/object/class_registry.h"
#include "core/object/collection.h"
#include "core/persistence/property_table.h"

namespace {

// The four-iterator std::equal also compares lengths, so texts of different length never match;
// the cast to unsigned char keeps tolower defined for bytes above 127.
bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string FormatFloat(double v) {
  char buffer[64];
  // Without a format, to_chars gives the shortest text that reads back to the same double, so a
  // write and read round trip keeps the value exactly.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Empty or all-whitespace input gives an empty string.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// ---- writing ----

std::string ScalarText(const TXProperty& p, const TXPropertyValue& v) {
  // Each kind reads the variant alternative its builder getter produces: integers, booleans,
  // ordinals and set bits as int64, and floats and date-times as double.
  switch (p.Kind) {
    case TXPropertyKind::pkInteger:
    case TXPropertyKind::pkInt64: return std::to_string(std::get<int64_t>(v));
    case TXPropertyKind::pkBool: return std::get<int64_t>(v) != 0 ? "True" : "False";
    case TXPropertyKind::pkEnum: {
      const int64_t i = std::get<int64_t>(v);
      // An ordinal with no identifier is written as its decimal number, e.g. 5 with three
      // identifiers gives "5".
      return i >= 0 && static_cast<size_t>(i) < p.Identifiers.size() ? p.Identifiers[i] : std::to_string(i);
    }
    case TXPropertyKind::pkFloat:
    case TXPropertyKind::pkDateTime: return FormatFloat(std::get<double>(v));
    case TXPropertyKind::pkString: return std::get<std::string>(v);
    case TXPropertyKind::pkSet: {
      const int64_t bits = std::get<int64_t>(v);
      std::string text = "[";
      // Only the first 63 members can be named, the same limit the builder and reader use; e.g.
      // bits 0b101 with identifiers a,b,c give "[a,c]", and no bits give "[]".
      for (size_t i = 0; i < p.Identifiers.size() && i < 63; ++i) {
        if (((bits >> i) & 1) == 0) continue;
        // A size above 1 means a name already follows the bracket, so commas go only between
        // names.
        if (text.size() > 1) text += ',';
        text += p.Identifiers[i];
      }
      return text + "]";
    }
    case TXPropertyKind::pkStringList: {
      TXStringList list{std::get<std::vector<std::string>>(v)};
      return list.Text();
    }
    // Object kinds have no scalar text.
    default: return {};
  }
}

// Writes published properties in table order, then collection or list items, then binary
// properties; an object without a table writes nothing, not even its items.
void WriteElement(pugi::xml_node element, const TXPersistent& object) {
  const TXPropertyTable* table = object.PublishedProperties();
  if (table == nullptr) return;
  // Object properties are reached through non-const accessors; writing changes nothing.
  auto& mutableObject = const_cast<TXPersistent&>(object);
  for (const TXProperty& p : table->Properties()) {
    // The Stored hook is checked first, so it also hides object properties.
    if (!p.IsStored(object)) continue;
    if (p.IsObject()) {
      const TXPersistent* child = p.Object ? p.Object(mutableObject) : nullptr;
      // A null sub-object gets no "o" element, so reading leaves the target's sub-object as it is.
      if (child == nullptr) continue;
      pugi::xml_node o = element.append_child("o");
      o.append_attribute("name") = p.Name.c_str();
      WriteElement(o, *child);
      continue;
    }
    // Values equal to the default are left out, and the reader does not reset omitted properties,
    // so they come back as default only on a freshly reset object.
    if (p.IsDefault(object)) continue;
    pugi::xml_node e = element.append_child("p");
    e.append_attribute("name") = p.Name.c_str();
    const std::string text = ScalarText(p, p.Get(object));
    // An empty text leaves the element without a text node; reading gets "" from it.
    if (!text.empty()) e.text().set(text.c_str());
  }
  // Collections are tested before object lists, here and in ReadElement, so both sides pick the
  // same form.
  if (const auto* collection = dynamic_cast<const TXCollection*>(&object)) {
    for (size_t i = 0; i < collection->Count(); ++i) {
      pugi::xml_node item = element.append_child("i");
      item.append_attribute("name") = TXCollection::DisplayName(collection->Item(i)).c_str();
      WriteElement(item, collection->Item(i));
    }
  } else if (const auto* list = dynamic_cast<const TXObjectList*>(&object)) {
    for (size_t i = 0; i < list->Count(); ++i) {
      const TXPropertyTable* itemTable = list->Item(i).PublishedProperties();
      pugi::xml_node item = element.append_child("i");
      // The class name lets the reader recreate the item through the class registry; an item
      // without a table gets an empty type.
      item.append_attribute("type") = itemTable ? itemTable->ClassName().c_str() : "";
      WriteElement(item, list->Item(i));
    }
  }
  for (const TXBinaryProperty& b : table->Binaries()) {
    if (!b.HasData(object)) continue;
    pugi::xml_node e = element.append_child("p");
    e.append_attribute("name") = b.Name.c_str();
    e.text().set(HexLines(b.Write(object)).c_str());
  }
}

// Collects pugixml's output, turning every line feed that is not already part of a
// CR LF pair into CR LF.
class TXCrLfWriter : public pugi::xml_writer {
 public:
  // pugixml may deliver output in several chunks; Last_ outlives each call, so a CR ending one
  // chunk and the LF starting the next stay one pair. E.g. "a\nb" becomes "a\r\nb", while "a\r\nb"
  // is unchanged.
  void write(const void* data, size_t size) override {
    const auto* p = static_cast<const char*>(data);
    for (size_t i = 0; i < size; ++i) {
      if (p[i] == '\n' && Last_ != '\r') Text += '\r';
      Text += p[i];
      Last_ = p[i];
    }
  }
  std::string Text;

 private:
  char Last_ = 0;
};

// ---- reading ----

std::optional<int64_t> ParseInt(std::string_view s, int64_t lo, int64_t hi) {
  // The whole trimmed text must be a decimal integer within [lo, hi]: " 42 " gives 42, while
  // "42x", "+42" and "" give nullopt, since from_chars takes no plus sign.
  const std::string t = Trim(s);
  int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// The first identifier equal without case gives the ordinal, so duplicates resolve to the lowest.
std::optional<int64_t> ParseIdentifier(const TXProperty& p, std::string_view s) {
  const std::string t = Trim(s);
  for (size_t i = 0; i < p.Identifiers.size(); ++i)
    if (SameText(p.Identifiers[i], t)) return static_cast<int64_t>(i);
  return std::nullopt;
}

std::optional<TXPropertyValue> ParseScalar(const TXProperty& p, std::string_view text) {
  switch (p.Kind) {
    case TXPropertyKind::pkInteger:
      // The range covers both int32 and uint32 fields sharing this kind; text out of range or
      // unparsable reads as 0 rather than being refused, so the property is set to 0.
      return ParseInt(text, INT32_MIN, UINT32_MAX).value_or(0);
    case TXPropertyKind::pkInt64:
      return ParseInt(text, INT64_MIN, INT64_MAX).value_or(0);
    case TXPropertyKind::pkBool: {
      const std::string t = Trim(text);
      // Case is ignored; any other text is refused and the property keeps its value.
      if (SameText(t, "True")) return int64_t{1};
      if (SameText(t, "False")) return int64_t{0};
      return std::nullopt;
    }
    case TXPropertyKind::pkEnum: {
      auto v = ParseIdentifier(p, text);
      // Only identifiers are accepted, not ordinals written as numbers.
      return v ? std::optional<TXPropertyValue>(*v) : std::nullopt;
    }
    case TXPropertyKind::pkFloat:
    case TXPropertyKind::pkDateTime: {
      const std::string t = Trim(text);
      double v = 0;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      // As with integers, unparsable text reads as 0.
      if (r.ec != std::errc() || r.ptr != t.data() + t.size()) v = 0;
      return v;
    }
    // Not trimmed, so surrounding spaces of a string are kept.
    case TXPropertyKind::pkString: return std::string(text);
    case TXPropertyKind::pkSet: {
      std::string t = Trim(text);
      // E.g. "[a, c]" with identifiers a,b,c gives 0b101 = 5, and "[]" gives 0; blank parts are
      // skipped, but any unknown name refuses the whole text.
      if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
      t = t.substr(1, t.size() - 2);
      int64_t bits = 0;
      std::stringstream parts(t);
      for (std::string part; std::getline(parts, part, ',');) {
        if (Trim(part).empty()) continue;
        auto i = ParseIdentifier(p, part);
        // Ordinal 63 and above would reach or pass the sign bit of int64; the writer also stops at
        // 63.
        if (!i || *i >= 63) return std::nullopt;
        bits |= int64_t{1} << *i;
      }
      return bits;
    }
    case TXPropertyKind::pkStringList: {
      TXStringList list;
      list.SetText(text);
      return list.Lines;
    }
    default: return std::nullopt;
  }
}

// Applies an element's children to an existing object, so properties not mentioned keep their
// values; depth is 0 at the root "o", and an element past the limit is ignored entirely.
void ReadElement(pugi::xml_node element, TXPersistent& object, int depth) {
  if (depth > kObjectXmlMaxDepth) return;
  const TXPropertyTable* table = object.PublishedProperties();
  if (table != nullptr) {
    for (pugi::xml_node child : element.children()) {
      const pugi::xml_attribute name = child.attribute("name");
      if (!name) continue;
      const TXProperty* p = table->Find(name.value());
      if (p == nullptr) continue;
      // The tag must agree with the property's kind, so an "i" item whose name equals a property
      // name is passed over.
      if (std::strcmp(child.name(), "p") == 0 && !p->IsObject() && p->Set) {
        // A refused text leaves the property unchanged.
        if (auto v = ParseScalar(*p, child.text().get())) p->Set(object, *v);
      } else if (std::strcmp(child.name(), "o") == 0 && p->IsObject() && p->Object) {
        // Sub-objects are filled in place and never created; when the accessor gives null, the
        // element is skipped.
        if (TXPersistent* sub = p->Object(object)) ReadElement(child, *sub, depth + 1);
      }
    }
  }
  if (auto* collection = dynamic_cast<TXCollection*>(&object)) {
    // Existing items are discarded even when the element has no "i" children; a null from Add
    // stops reading the remaining items.
    collection->Clear();
    for (pugi::xml_node item : element.children("i")) {
      TXCollectionItem* added = collection->Add();
      if (added == nullptr) break;
      TXCollection::SetDisplayName(*added, item.attribute("name").value());
      ReadElement(item, *added, depth + 1);
    }
    // Collections and object lists return here, so the binary loop below runs only for other
    // objects.
    return;
  }
  if (auto* list = dynamic_cast<TXObjectList*>(&object)) {
    list->Clear();
    for (pugi::xml_node item : element.children("i")) {
      TXOwned<TXPersistent> created = TXClassRegistry::Create(item.attribute("type").value());
      // An item whose type cannot be created is dropped, so the list may come back shorter.
      if (!created) continue;
      ReadElement(item, *created, depth + 1);
      list->Add(std::move(created));
    }
    return;
  }
  if (table == nullptr) return;
  // Each binary property takes the first "p" whose name matches without case. Malformed hex reads
  // nothing, and later matches are not tried. The result of Read is not checked.
  for (const TXBinaryProperty& b : table->Binaries()) {
    for (pugi::xml_node child : element.children("p")) {
      if (!SameText(child.attribute("name").value(), b.Name)) continue;
      if (auto bytes = ParseHex(child.text().get())) b.Read(object, *bytes);
      break;
    }
  }
}

bool LoadDocument(pugi::xml_document& doc, std::string_view xml) {
  // Line ends are kept as written, so texts with CR LF come back unchanged.
  const unsigned options = pugi::parse_default & ~pugi::parse_eol;
  // The input is taken as UTF-8 whatever its declaration says, and any parse error fails the whole
  // read.
  return doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8).status == pugi::status_ok;
}

}  // namespace

std::string WriteObjectXml(const TXPersistent& root, const TXObjectXmlFormat& format) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  WriteElement(doc.append_child("objects").append_child("o"), root);
  TXCrLfWriter writer;
  // format_indent puts each element on its own line with Indent repeated per level, and the writer
  // turns every line end into CR LF.
  doc.save(writer, format.Indent.c_str(), pugi::format_indent, pugi::encoding_utf8);
  return writer.Text;
}

bool ReadObjectXml(std::string_view xml, TXPersistent& root) {
  pugi::xml_document doc;
  // Returns false without touching root when the text does not parse or lacks objects/o; otherwise
  // true, even if no property matched.
  if (!LoadDocument(doc, xml)) return false;
  pugi::xml_node o = doc.child("objects").child("o");
  if (!o) return false;
  ReadElement(o, root, 0);
  return true;
}

// Scans only the direct "p" children of the first root "o" for an exact name and returns the first
// match's raw text unparsed; a document without objects/o yields no children and gives nullopt.
std::optional<std::string> ReadRootProperty(std::string_view xml, std::string_view name) {
  pugi::xml_document doc;
  if (!LoadDocument(doc, xml)) return std::nullopt;
  for (pugi::xml_node p : doc.child("objects").child("o").children("p"))
    if (name == p.attribute("name").value()) return std::string(p.text().get());
  return std::nullopt;
}

std::string PropertyText(const TXProperty& property, const TXPropertyValue& value) {
  return ScalarText(property, value);
}

std::optional<TXPropertyValue> ParsePropertyText(const TXProperty& property, std::string_view text) {
  return ParseScalar(property, text);
}

// Puts CR LF before every 32nd byte after the first, with no trailing line end; e.g. 33 bytes give
// 64 digits, CR LF, then 2 digits. The reserve counts 2 digits per byte plus room for the breaks.
std::string HexLines(std::span<const uint8_t> bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2 + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 32 == 0) text += "\r\n";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (const char c : text) {
    // Whitespace anywhere is skipped, including HexLines line ends, pugixml indentation, and even
    // space between the two digits of a byte.
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      // E.g. "A" then "f" gives 0xAF.
      bytes.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // An odd digit count is refused; empty or whitespace-only text gives an empty vector.
  if (high >= 0) return std::nullopt;
  return bytes;
}
