/*
 * Recognises AVI files by their RIFF header and tells where they end. FindEnd reads the twelve
 * bytes at the candidate, DecodeRiffHeader checks "RIFF" and splits out the length and the form,
 * and Check accepts the candidate whenever FindEnd gives an end.
 */
#include "recovery/formats/avi_format.h"

#include "core/streams/error_record.h"
#include "recovery/formats/byte_order.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/signatures.h"

std::optional<TXRiffHeader> DecodeRiffHeader(const std::array<uint8_t, 12>& b) {
  if (b[0] != 'R' || b[1] != 'I' || b[2] != 'F' || b[3] != 'F') return std::nullopt;
  TXRiffHeader h;
  h.Length = ReadU32(b.data() + 4, TXByteOrder::Little);
  for (size_t i = 0; i < 4; ++i) h.Form[i] = static_cast<char>(b[8 + i]);
  return h;
}

const TXDRScanFormatClass& TXDRScanFormatAVI::Class() {
  // Id 14 must equal this class's position in FormatClasses, since FormatClass looks classes up by
  // id.
  static const TXDRScanFormatClass c{14, "TXDRScanFormatAVI", ".avi", SignatureGroupBit(6),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatAVI>};
  return c;
}

int64_t TXDRScanFormatAVI::FindEnd(TXSearch& search, int64_t start) {
  try {
    std::array<uint8_t, 12> bytes{};
    if (!ReadSearchBytes(search, start, bytes)) return -1;
    const std::optional<TXRiffHeader> h = DecodeRiffHeader(bytes);
    // Other forms (sound, pictures) share the RIFF header but are no AVI.
    if (!h || h->Form != std::array<char, 4>{'A', 'V', 'I', ' '} || h->Length == 0) return -1;
    // The file is eight header bytes plus Length, so this is the position of its last byte: Length
    // 100 at start 0 gives 107, the last of 108 bytes.
    return start + int64_t{h->Length} + 7;
  } catch (const EXError&) {
    // A read error means no AVI here; the candidate is rejected rather than the error passed on.
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatAVI::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }
