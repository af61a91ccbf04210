// The walk over a TIFF file's directories that finds its end and the facts its
// camera kind is told by.
#pragma once

#include <cstdint>
#include <string>

#include "recovery/disk/search.h"

// Hostile files meet these before they cost time or memory.
inline constexpr int kMaxTiffDirectories = 512;     // per file, all kinds together
inline constexpr int kMaxTiffSubIfdDepth = 8;       // SubIFDs inside SubIFDs
inline constexpr uint64_t kMaxTiffListElements = uint64_t{1} << 22;  // per file
inline constexpr uint32_t kMaxTiffEntries = uint32_t{1} << 17;        // directory entries per file
inline constexpr size_t kMaxTiffTextRead = 256;     // of Make and Model

// Which of the TIFF-like headers the file starts with.
enum class TXTiffHeaderKind { Standard, Panasonic, Olympus };

// What the camera kind is decided by, as the main directory chain left it.
struct TXTiffIdentity {
  TXTiffHeaderKind Header = TXTiffHeaderKind::Standard;
  std::string Make;   // upper-cased, at most kMaxTiffTextRead bytes
  std::string Model;  // likewise
  bool Dng = false;   // a DNGVersion tag was met
  bool Strips = false;
  uint32_t SingleStripLength = 0;
};

enum class TXTiffWalkStatus {
  Ok,
  NotTiff,   // no byte order mark
  PastEnd,   // a read started at or past the end of the source
  Stopped,   // the program is terminating or the worker stopped
  TooLarge,  // lists longer than any camera writes
};

struct TXTiffWalkResult {
  TXTiffWalkStatus Status = TXTiffWalkStatus::Ok;
  TXTiffIdentity Chain;  // after the main chain, before the EXIF, GPS and interoperability IFDs
  bool Dng = false;      // a DNGVersion tag anywhere
  bool Strips = false;
  uint32_t SingleStripLength = 0;
  uint64_t FileEnd = 0;        // exclusive, relative to the file's start
  uint32_t A100RawOffset = 0;  // SubIFDs value of a DSLR-A100
  uint32_t JpegOffset = 0;     // first value of the last JPEGInterchangeFormat
  uint32_t ThumbnailOffset = 0;
};

// Walks the TIFF file at `start`; `rw2` makes the Panasonic tags count (an
// object created for the Panasonic header). Every read goes through `search`.
TXTiffWalkResult WalkTiff(TXSearch& search, int64_t start, bool rw2);

// The format id the chain's facts name: NEF, PEF, CR2, ARWTIF, SR2, SRF, RW2,
// ORF, or 1 (TIF). A DNGVersion tag keeps 2.
uint8_t IdentifyTiff(const TXTiffIdentity& identity);
