#include "recovery/formats/mts_format.h"

#include "core/streams/error_record.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/signatures.h"

namespace {
constexpr uint8_t kIdMts = 23;
constexpr int64_t kSyncOffset = 4;
}  // namespace

const TXDRScanFormatClass& TXDRScanFormatMTS::Class() {
  static const TXDRScanFormatClass c{kIdMts, "TXDRScanFormatMTS", ".mts", SignatureGroupBit(19),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMTS>};
  return c;
}

int64_t TXDRScanFormatMTS::FindEnd(TXSearch& search, int64_t start) {
  try {
    static constexpr uint8_t kProgramTable[3] = {kMtsSync, 0x40, 0x00};
    if (start < 0 || start > INT64_MAX - kMtsPacketSize || !search.MatchAt(kProgramTable, 2, start + kSyncOffset))
      return -1;
    // Remembered by the search: the packet starts behind this one end at the same place.
    const int64_t stop = search.FindStrideEnd(kMtsSync, kMtsPacketSize, start + kSyncOffset);
    if (stop < 0) return -1;
    int64_t packets = (stop - start - kSyncOffset) / kMtsPacketSize;
    // The last packet counts only when all of it is there (told by the size:
    // reading its last byte would load the far window for every packet start).
    if (packets > 0 && start + packets * kMtsPacketSize > SearchSourceSize(search)) --packets;
    if (packets < kMinMtsPackets || ShouldStop(search.Worker())) return -1;
    return start + packets * kMtsPacketSize - 1;
  } catch (const EXError&) {
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatMTS::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }
