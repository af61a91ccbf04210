// Tests and conversions of 32-byte FAT directory records.
#pragma once

#include <cstdint>
#include <string>

#include "core/object/date_time.h"

inline constexpr int kDirRecordSize = 32;

bool IsLongNameRecord(const uint8_t* r);
// Name byte 0 is 0: no records follow.
bool IsEndMarker(const uint8_t* r);
bool IsDeletedRecord(const uint8_t* r);
bool IsDotRecord(const uint8_t* r);
bool IsValidShortName(const uint8_t* r);
// What a directory may hold: an all-zero end, "." / "..", a long-name part or a sane short entry.
bool IsValidRecord(const uint8_t* r);
bool IsFolderRecord(const uint8_t* r);
bool IsFileRecord(const uint8_t* r);

uint32_t FileSizeOf(const uint8_t* r);
// High and low words on FAT32, the low word otherwise.
uint32_t FirstClusterOf(const uint8_t* r, bool fat32);
// "NAME.EXT" without padding; a deleted record's first character reads as "!".
std::string EntryNameOf(const uint8_t* r);

// The record's dates; zero when absent or invalid (a long-name record has none).
struct TXRecordDates {
  TXDateTime Created, Modified, Accessed;
};
TXRecordDates DatesOf(const uint8_t* r);
