// Object XML: an object tree written element by element from its published properties.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/persistence/persistent.h"
#include "core/persistence/property_table.h"

// How the document is laid out.
struct TXObjectXmlFormat {
  // Indentation of nested elements; empty writes one element per line, unindented.
  std::string Indent;
};

// A UTF-8 document with CR LF line ends whose root "objects" holds `root` as element "o".
std::string WriteObjectXml(const TXPersistent& root, const TXObjectXmlFormat& format = {});

// Reads the first "o" under "objects" into `root`; false when the text is not such a
// document. Unknown names are ignored, and so is a property whose text cannot be used.
bool ReadObjectXml(std::string_view xml, TXPersistent& root);

// The text of the "p" element named `name` directly under the first "o" under "objects".
std::optional<std::string> ReadRootProperty(std::string_view xml, std::string_view name);

// A scalar property's text form: decimal numbers, identifiers, "True"/"False", "[a,b]".
std::string PropertyText(const TXProperty& property, const TXPropertyValue& value);
// A scalar property's value from its text form as the reader takes it; nullopt when the
// kind refuses the text (numbers that do not parse read as 0).
std::optional<TXPropertyValue> ParsePropertyText(const TXProperty& property, std::string_view text);

// Uppercase hexadecimal, 32 bytes per line, lines separated by CR LF.
std::string HexLines(std::span<const uint8_t> bytes);
// Bytes of hexadecimal text, whitespace ignored; nullopt on any other character or an
// odd number of digits.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);

// Deepest element nesting the reader follows; deeper elements are ignored.
inline constexpr int kObjectXmlMaxDepth = 64;
