// The ISO base media box run shared by QuickTime, MP4, 3GP, M4V, HEIC/AVIF and
// CR3 files: top-level boxes, the brands that name the kind, the box tree
// below a box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "recovery/disk/search.h"

// The format ids the brands name.
inline constexpr uint8_t kIdMov = 15;
inline constexpr uint8_t kIdMp4 = 16;
inline constexpr uint8_t kId3gp = 17;
inline constexpr uint8_t kIdM4v = 18;
inline constexpr uint8_t kIdHeic = 19;
inline constexpr uint8_t kIdAvif = 20;
inline constexpr uint8_t kIdCr3 = 21;

// A run longer than this many top-level boxes ends there: a real file has a
// few, a fragmented one a few thousand.
inline constexpr uint32_t kMaxTopLevelBoxes = 65536;
// The ftyp box sizes a file may open with.
inline constexpr uint64_t kMinFtypSize = 16;
inline constexpr uint64_t kMaxFtypSize = 256;

using TXBoxType = std::array<char, 4>;

// A box's length and type; a length field of 1 means a 64-bit length follows.
struct TXAtomHeader {
  uint64_t Length = 0;      // the whole box, header included
  TXBoxType Type{};
  uint32_t HeaderSize = 8;  // 16 with a 64-bit length
};

// The header at the start of `bytes` (up to 16 of them), or nothing when too
// few could be read.
std::optional<TXAtomHeader> DecodeAtomHeader(std::span<const uint8_t> bytes);

inline bool TypeIs(const TXBoxType& type, std::string_view name) {
  return std::string_view(type.data(), type.size()) == name;
}

// One of the box types these files use at the top level.
bool IsTopLevelBoxType(const TXBoxType& type);
// One of the types a file may open with (ftyp, moov, mdat, wide, free, skip, pnot).
bool IsOpeningBoxType(const TXBoxType& type);

// The format id an ftyp payload (major brand, minor version, compatible
// brands) names: the major brand when it names a kind, else the first
// compatible brand that does; "mp4" anywhere makes an MP4, anything else is a
// QuickTime movie.
uint8_t IsoFormatOfBrands(std::span<const uint8_t> payload);
// HEIC and AVIF: pictures rather than movies.
bool IsIsoPictureFormat(uint8_t id);

// What the run of top-level boxes from a start holds.
struct TXIsoBoxRun {
  uint64_t Length = 0;  // of the sound boxes, from the start
  uint32_t Boxes = 0;
  bool Moov = false, Mdat = false, Meta = false, Moof = false;
  bool Tail = false;  // the start lies on a box of the run walked before
  uint8_t FormatId = kIdMov;
};

// Walks the top-level boxes from `start` while each is of a known type, at
// least as long as its header, inside the source and (for ftyp) of a sound
// size; a second ftyp is the next file. The first box must be an opening
// type. Stops with nothing (Boxes 0) when work is to stop.
TXIsoBoxRun WalkIsoBoxes(TXSearch& search, int64_t start);

// Whether the run is a whole file of its kind: two boxes at least, and the
// meta box of a picture, or a movie's moov (or moof) and mdat.
bool IsWholeIsoFile(const TXIsoBoxRun& run);

// A box found below another: where its header starts and how long it is.
struct TXBoxPlace {
  int64_t Offset = -1;
  uint64_t Length = 0;
  uint32_t HeaderSize = 8;
};

// The first box of `type` among the boxes that lie one after the other from
// `from` up to `end` (exclusive); nothing when a box is broken first.
std::optional<TXBoxPlace> FindChildBox(TXSearch& search, int64_t from, int64_t end, std::string_view type);
