/*
 * Implements the end search and thumbnail decoding shared by the TIFF-based raw formats, and
 * defines each kind's class descriptor. FindEnd walks the directories with WalkTiff and
 * re-identifies the file from its make, model, header and DNG tag. It also widens the end for A100
 * raw data and lone strips, and records where the embedded JPEG lies. Check and DecodeThumbnail
 * both rely on that recorded state, so DecodeThumbnail uses the offset from the last FindEnd.
 */
#include "recovery/formats/tiff_format.h"

#include <algorithm>

#include "core/streams/error_record.h"
#include "core/engine/worker_intf.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/offset_stream.h"
#include "recovery/formats/signatures.h"
#include "recovery/formats/tiff_walk.h"

namespace {
// Little- and big-endian TIFF headers.
constexpr uint32_t kTiffGroups = SignatureGroupBit(1) | SignatureGroupBit(2);

// These must match the ids in the descriptors below and the numbers IdentifyTiff returns.
constexpr uint8_t kIdTif = 1;
constexpr uint8_t kIdDng = 2;
constexpr uint8_t kIdNef = 4;
constexpr uint8_t kIdPef = 6;
constexpr uint8_t kIdArw = 7;
constexpr uint8_t kIdRw2 = 13;

// The size of a DSLR-A100 raw file, whose raw data the directories do not size.
constexpr uint64_t kA100FileSize = 20534752;
}  // namespace

int64_t TXDRScanFormatTIF::FindEnd(TXSearch& search, int64_t start) {
  // Reset first so that a failed search leaves the object as plain TIF with no thumbnail.
  SetCurrentFormatId(kIdTif);
  ThumbnailOffset_ = 0;
  try {
    // FormatId() is the class id, not the current one, so only an RW2 object walks with Panasonic
    // tag handling.
    const TXTiffWalkResult walk = WalkTiff(search, start, FormatId() == kIdRw2);
    if (walk.Status != TXTiffWalkStatus::Ok) {
      // Only a walk that ran past the source's end records an error; a stop, a non-TIFF header or
      // an over-budget walk just return -1.
      if (walk.Status == TXTiffWalkStatus::PastEnd) SetError(errReadPastEnd);
      return -1;
    }
    uint8_t id = IdentifyTiff(walk.Chain);
    // A DNGVersion tag met outside the chain still names the file.
    if (walk.Dng) id = kIdDng;
    uint64_t end = walk.FileEnd;
    if (walk.A100RawOffset != 0) {
      id = kIdArw;
      // The raw data extends the file only when its offset lies beyond everything the directories
      // reach; the file is then taken as at least the fixed A100 size.
      if (walk.A100RawOffset > end) end = std::max(end, kA100FileSize);
    }
    // A file without strip offsets but with one strip length keeps that
    // strip behind everything the directories reach.
    if (!walk.Strips && walk.SingleStripLength > 0) end += walk.SingleStripLength;
    // An end of 0 means the walk reached nothing, for example when the first directory offset is
    // 0.
    if (ShouldStop(search.Worker()) || end == 0) return -1;
    // Keeps start + end - 1 within int64_t, so a huge end near a large start cannot wrap.
    if (end - 1 > static_cast<uint64_t>(INT64_MAX - start)) return -1;
    SetCurrentFormatId(id);
    // TIF and DNG keep no preview offset, NEF and PEF use the JPEG offset tag, and every other
    // kind uses the first candidate the walk took.
    if (id == kIdTif || id == kIdDng)
      ThumbnailOffset_ = 0;
    else if (id == kIdNef || id == kIdPef)
      ThumbnailOffset_ = walk.JpegOffset;
    else
      ThumbnailOffset_ = walk.ThumbnailOffset;
    // end counts bytes from start, so for example start 4096 and end 1000 give a last byte at
    // 5095.
    return start + static_cast<int64_t>(end) - 1;
  } catch (const EXError&) {
    // A stream error drops any thumbnail and is handed to CheckError.
    ThumbnailOffset_ = 0;
    CheckError();
    return -1;
  }
}

// This runs the full end search, so it also sets the current id and the thumbnail offset.
bool TXDRScanFormatTIF::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }

bool TXDRScanFormatTIF::DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream,
                                        TXPicture& image) {
  try {
    // Uses the place recorded by the last FindEnd; an offset of 0 or less means there is no
    // embedded preview.
    return DecodeThumbnailAt(ThumbnailPlace(), box, stream, size, image);
  } catch (const EXError&) {
    // On a read error both outputs are cleared, so the caller never gets a partly decoded picture.
    image.Clear();
    size = {0, 0};
    CheckError();
    return false;
  }
}

// Each descriptor is built once on first call; every derived kind names TIF as its parent, so
// InheritsFrom counts it as TIF.
const TXDRScanFormatClass& TXDRScanFormatTIF::Class() {
  static const TXDRScanFormatClass c{1, "TXDRScanFormatTIF", ".tif", kTiffGroups,
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatTIF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatDNG::Class() {
  static const TXDRScanFormatClass c{2, "TXDRScanFormatDNG", ".dng", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatDNG>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatCR2::Class() {
  static const TXDRScanFormatClass c{3, "TXDRScanFormatCR2", ".cr2", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatCR2>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatNEF::Class() {
  static const TXDRScanFormatClass c{4, "TXDRScanFormatNEF", ".nef", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatNEF>};
  return c;
}

// ORF files start only with their own header group, not with the plain TIFF groups.
const TXDRScanFormatClass& TXDRScanFormatORF::Class() {
  static const TXDRScanFormatClass c{5, "TXDRScanFormatORF", ".orf", SignatureGroupBit(3),
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatORF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatPEF::Class() {
  static const TXDRScanFormatClass c{6, "TXDRScanFormatPEF", ".pef", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatPEF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatARW::Class() {
  static const TXDRScanFormatClass c{7, "TXDRScanFormatARW", ".arw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatARW>};
  return c;
}

// Shares the .arw extension with ARW but has its own id, the one IdentifyTiff gives Sony DSLR-A
// models.
const TXDRScanFormatClass& TXDRScanFormatARWTIF::Class() {
  static const TXDRScanFormatClass c{8, "TXDRScanFormatARWTIF", ".arw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatARWTIF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatSRF::Class() {
  static const TXDRScanFormatClass c{9, "TXDRScanFormatSRF", ".srf", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatSRF>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatSR2::Class() {
  static const TXDRScanFormatClass c{10, "TXDRScanFormatSR2", ".sr2", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatSR2>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatRAW::Class() {
  static const TXDRScanFormatClass c{11, "TXDRScanFormatRAW", ".raw", kTiffGroups,
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatRAW>};
  return c;
}

// RW2 files start only with their own header group, not with the plain TIFF groups.
const TXDRScanFormatClass& TXDRScanFormatRW2::Class() {
  static const TXDRScanFormatClass c{13, "TXDRScanFormatRW2", ".rw2", SignatureGroupBit(4),
                                     &TXDRScanFormatTIF::Class(), &MakeScanFormat<TXDRScanFormatRW2>};
  return c;
}
