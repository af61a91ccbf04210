// AVCHD and other MPEG transport streams of 192-byte packets: a 4-byte time
// stamp, then the 188-byte packet with its sync byte 0x47. A stream starts
// with a packet of the program table (id 0); the run goes on while the sync
// bytes are in place.
#pragma once

#include <cstdint>

#include "recovery/formats/scan_format.h"

inline constexpr int64_t kMtsPacketSize = 192;
inline constexpr uint8_t kMtsSync = 0x47;
// Fewer packets than one aligned unit of such streams are no file: in other
// data a sync byte at every 192nd position is that unlikely.
inline constexpr int64_t kMinMtsPackets = 32;

class TXDRScanFormatMTS : public TXDRScanFormat {
 public:
  TXDRScanFormatMTS() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // The last byte of the last whole packet of the run of packets whose sync
  // bytes are in place.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
};
