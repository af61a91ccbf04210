/*
 * MOV and MP4 carving share one walk of the top-level ISO boxes. FindEnd first marks the format as
 * MOV. When the run makes a whole file, it takes the id the walk derived from the brands and
 * returns the run's last byte. That current id then picks the thumbnail route: the HEIF decoder
 * for picture formats, the CR3 preview for CR3, and nothing for other kinds. MP4's class has MOV's
 * as its parent and shares its signature groups.
 */
#include "recovery/formats/quicktime_format.h"

#include "core/streams/error_record.h"
#include "core/engine/worker_intf.h"
#include "recovery/formats/cr3_preview.h"
#include "recovery/formats/heif_decode.h"
#include "recovery/formats/signatures.h"

namespace {
// The three ftyp sizes and the skip atom of old, then the boxes of any length.
constexpr uint32_t kQuickTimeGroups = SignatureGroupBit(7) | SignatureGroupBit(8) | SignatureGroupBit(9) |
                                      SignatureGroupBit(10) | SignatureGroupBit(11) | SignatureGroupBit(12) |
                                      SignatureGroupBit(13) | SignatureGroupBit(14) | SignatureGroupBit(15) |
                                      SignatureGroupBit(16) | SignatureGroupBit(17);
}  // namespace

const TXDRScanFormatClass& TXDRScanFormatMOV::Class() {
  static const TXDRScanFormatClass c{kIdMov, "TXDRScanFormatMOV", ".mov", kQuickTimeGroups,
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMOV>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatMP4::Class() {
  static const TXDRScanFormatClass c{kIdMp4, "TXDRScanFormatMP4", ".mp4", kQuickTimeGroups,
                                     &TXDRScanFormatMOV::Class(), &MakeScanFormat<TXDRScanFormatMP4>};
  return c;
}

int64_t TXDRScanFormatMOV::FindEnd(TXSearch& search, int64_t start) {
  // This is set before the walk, so a refused start leaves MOV as the current id rather than an id
  // from an earlier call.
  SetCurrentFormatId(kIdMov);
  try {
    const TXIsoBoxRun run = WalkIsoBoxes(search, start);
    if (!IsWholeIsoFile(run) || ShouldStop(search.Worker())) return -1;
    // Only a whole run replaces MOV with the kind the brands name.
    SetCurrentFormatId(run.FormatId);
    return start + static_cast<int64_t>(run.Length) - 1;
  } catch (const EXError&) {
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatMOV::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }

bool TXDRScanFormatMOV::HasThumbnail() const {
  const uint8_t id = CurrentFormatId();
  return IsIsoPictureFormat(id) || id == kIdCr3;
}

bool TXDRScanFormatMOV::DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) {
  size = {0, 0};
  image.Clear();
  try {
    if (IsIsoPictureFormat(CurrentFormatId())) return DecodeHeifPicture(stream, box, image, size);
    if (CurrentFormatId() == kIdCr3) return DecodeCr3Preview(stream, box, image, size);
    // Other kinds have no picture to show: success with an empty image.
    return true;
  } catch (const EXError&) {
    image.Clear();
    size = {0, 0};
    CheckError();
    return false;
  }
}
