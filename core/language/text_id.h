// How code names a language text: "$8100BEF5"_tx, the id exactly as the packs write it.
//
// Every text id in code is written this one way, so a test can find each id the code
// uses and check that the program's pack holds a text for it. The literal is checked
// at compile time: "$" and eight upper-case hexadecimal digits. Do not write ids as
// plain numbers or build them at run time; a text the scan cannot see may be missing
// from the pack without anyone noticing.
//
// A new text: pick an unused id with the right high byte ($81 captions, $82 labels, $83
// and $84 label parts, $86 messages, $89 file-dialog filters), add a line for it to the
// program's pack source (apps/recoverer/lang/english.lgs; for the uninstaller both
// apps/unwinder/lang/*.lgs), and use it as "$XXXXXXXX"_tx. Formatted texts take printf
// placeholders: %s for a text, %d for a number.
#pragma once

#include <cstddef>
#include <cstdint>

// A 32-bit text id (bit 31 set for the texts the programs show).
using TXTextID = uint32_t;

namespace text_id_detail {
consteval uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  throw "a text id is \"$\" and eight upper-case hexadecimal digits";
}
}  // namespace text_id_detail

// "$8100BEF5"_tx: the text id 0x8100BEF5.
consteval TXTextID operator""_tx(const char* text, std::size_t size) {
  if (size != 9 || text[0] != '$') throw "a text id is \"$\" and eight upper-case hexadecimal digits";
  uint32_t id = 0;
  for (std::size_t i = 1; i < size; ++i) id = id * 16 + text_id_detail::HexDigit(text[i]);
  return id;
}
