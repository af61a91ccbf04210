// AVI video files (RIFF).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "recovery/formats/scan_format.h"

// The first twelve bytes of a RIFF file: "RIFF", chunk length, form type.
struct TXRiffHeader {
  uint32_t Length = 0;  // bytes behind the first eight
  std::array<char, 4> Form{};
};

// The header in `bytes`, or nothing when they do not start with "RIFF".
std::optional<TXRiffHeader> DecodeRiffHeader(const std::array<uint8_t, 12>& bytes);

class TXDRScanFormatAVI : public TXDRScanFormat {
 public:
  TXDRScanFormatAVI() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // The end of the first RIFF chunk of an "AVI " form.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
};
