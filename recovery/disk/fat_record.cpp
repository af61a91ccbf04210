/*
 * Tests and decodes single 32-byte FAT directory records, given as pointers to their first byte.
 * The name-set checks feed IsValidShortName, which IsValidRecord and IsFileRecord build on, while
 * FirstClusterOf, EntryNameOf and DatesOf read the fields of a record that has passed them.
 */
#include "recovery/disk/fat_record.h"

#include <algorithm>

#include "core/streams/byte_order.h"

namespace {

constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;

bool InNameSet(uint8_t c) {
  return c == ' ' || c == '!' || (c >= '#' && c <= ')') || c == '-' || (c >= '0' && c <= '9') ||
         (c >= 0x40 && c <= 0x5A) || c == '^' || c == '_' || c == '{' || c == '}' || c == '~' ||
         c >= 0x80;
}

// The first byte may also be 0x00 (end), 0x05 (a stored first 0xE5) or '.'.
bool InFirstSet(uint8_t c) { return InNameSet(c) || c == 0x00 || c == 0x05 || c == '.'; }

std::string Trimmed(const uint8_t* p, int n) {
  int len = n;
  while (len > 0 && p[len - 1] == ' ') --len;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

TXDateTime FatDate(uint16_t date, uint16_t time) {
  return TXDateTime::FromFat(date, time).value_or(TXDateTime{});
}

}  // namespace

bool IsLongNameRecord(const uint8_t* r) { return r[11] == kAttrLongName; }
bool IsEndMarker(const uint8_t* r) { return r[0] == 0; }
bool IsDeletedRecord(const uint8_t* r) { return r[0] == 0xE5; }
bool IsDotRecord(const uint8_t* r) { return r[0] == '.'; }

bool IsValidShortName(const uint8_t* r) {
  if (IsLongNameRecord(r) || !InFirstSet(r[0])) return false;
  if (!std::all_of(r + 1, r + 11, InNameSet)) return false;
  // A volume-label or directory record passes only when its size field is a multiple of 512, zero
  // included.
  if (r[11] & (kAttrVolume | kAttrDirectory)) return FileSizeOf(r) % 512 == 0;
  return true;
}

bool IsValidRecord(const uint8_t* r) {
  // An end marker counts as valid only when all 32 bytes are zero.
  if (IsEndMarker(r)) return std::all_of(r, r + kDirRecordSize, [](uint8_t b) { return b == 0; });
  if (IsDotRecord(r)) {
    static const uint8_t dot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static const uint8_t dotdot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    return (std::equal(r, r + 11, dot) || std::equal(r, r + 11, dotdot)) && FileSizeOf(r) == 0 &&
           r[11] == kAttrDirectory;
  }
  // A long-name part must have a zero type byte at 12 and a zero first-cluster word at 26.
  if (IsLongNameRecord(r)) return r[12] == 0 && Le16(r + 26) == 0;
  // Byte 13 may not exceed 199, and the attribute's top two bits must be clear.
  return IsValidShortName(r) && r[13] <= 199 && r[11] < 0x40;
}

bool IsFolderRecord(const uint8_t* r) {
  return (r[11] & kAttrDirectory) && !IsDotRecord(r) && !IsLongNameRecord(r);
}

bool IsFileRecord(const uint8_t* r) {
  return IsValidShortName(r) && !IsFolderRecord(r) && !IsDotRecord(r) && !IsEndMarker(r) &&
         FileSizeOf(r) != 0;
}

uint32_t FileSizeOf(const uint8_t* r) { return Le32(r + 28); }

uint32_t FirstClusterOf(const uint8_t* r, bool fat32) {
  return fat32 ? uint32_t{Le16(r + 20)} << 16 | Le16(r + 26) : Le16(r + 26);
}

std::string EntryNameOf(const uint8_t* r) {
  uint8_t name[8];
  std::copy(r, r + 8, name);
  if (IsDeletedRecord(r)) name[0] = '!';
  // A dot is always added, so a record without extension gives "NAME.".
  return Trimmed(name, 8) + "." + Trimmed(r + 8, 3);
}

TXRecordDates DatesOf(const uint8_t* r) {
  if (IsLongNameRecord(r)) return {};
  // Created uses date 16 and time 14, modified date 24 and time 22, and accessed only the date at
  // 18; a date that does not convert reads as the default value.
  return {FatDate(Le16(r + 16), Le16(r + 14)), FatDate(Le16(r + 24), Le16(r + 22)),
          FatDate(Le16(r + 18), 0)};
}
