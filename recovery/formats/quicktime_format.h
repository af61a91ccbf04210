// QuickTime movies and the MP4 files they may turn out to be.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "recovery/formats/scan_format.h"

// An atom's length and type; a length field of 1 means a 64-bit length follows.
struct TXAtomHeader {
  uint64_t Length = 0;      // the whole atom, header included
  std::array<char, 4> Type{};
  uint32_t HeaderSize = 8;  // 16 with a 64-bit length
};

// The header at the start of `bytes` (up to 16 of them), or nothing when too
// few could be read.
std::optional<TXAtomHeader> DecodeAtomHeader(std::span<const uint8_t> bytes);

// One of the atom types a carved movie is made of.
bool IsMovieAtomType(const std::array<char, 4>& type);

// The ftyp brands are capped at this many bytes when looking for "mp4".
inline constexpr size_t kMaxBrandTextRead = 256;

class TXDRScanFormatMOV : public TXDRScanFormat {
 public:
  TXDRScanFormatMOV() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // The end of the run of known atoms from the start; an ftyp naming an mp4
  // brand makes the current id MP4.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;

 protected:
  explicit TXDRScanFormatMOV(const TXDRScanFormatClass& cls) : TXDRScanFormat(cls) {}
};

class TXDRScanFormatMP4 : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatMP4() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};
