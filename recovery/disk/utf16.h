// File names as the file systems store them: UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string Utf8OfUtf16(std::u16string_view units);
// The same, of units read from a card into plain 16-bit numbers.
std::string Utf8OfUtf16(const uint16_t* units, size_t count);
