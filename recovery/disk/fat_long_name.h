// Long file names of FAT directories: the records before a short record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recovery/disk/utf16.h"

// The checksum long-name records carry of the 11 bytes of their short name.
uint8_t ShortNameChecksum(const uint8_t* name11);

// The first bytes the short name of `longName` may have begun with, in the
// order they are worth trying: what a deleted short record lost. At most
// kMaxCandidates; the count.
inline constexpr int kMaxFirstByteCandidates = 4;
int FirstByteCandidates(std::u16string_view longName, uint8_t (&out)[kMaxFirstByteCandidates]);

// Gathers the long-name records of a directory in disk order and hands out
// the long name of the short record that follows them. Live records carry
// their sequence numbers and must come complete and in order; a deleted
// file's records lost theirs (byte 0 is 0xE5), so the run of deleted records
// with one checksum right before the short record is taken in reverse.
class TXLongNameReader {
 public:
  static constexpr int kMaxPieces = 20;  // 255 characters, 13 a record
  static constexpr int kUnitsPerPiece = 13;

  // Forgets what was gathered: a record that is neither a long-name part nor
  // the short record they belong to breaks the run.
  void Reset();
  // Takes a long-name record (attribute 0x0F).
  void Add(const uint8_t* record);
  // The long name, in UTF-8, of the short record `record` when the records
  // gathered before it form one whose checksum matches; empty otherwise. For
  // a deleted short record, the first byte is tried with the candidates the
  // long name suggests. Resets.
  std::string Take(const uint8_t* record);

 private:
  enum class TXRun : uint8_t { None, Live, Deleted, Broken };
  std::u16string Units(int count, bool reversed) const;

  char16_t Pieces_[kMaxPieces][kUnitsPerPiece] = {};
  TXRun Run_ = TXRun::None;
  int Count_ = 0;     // pieces gathered
  int Expected_ = 0;  // live: the sequence number the next record must carry
  uint8_t Checksum_ = 0;
};
