// A raw source of sectors: an opened block device or a stand-in for one.
#pragma once

#include <cstdint>
#include <span>

class TXRawDevice {
 public:
  TXRawDevice() = default;
  TXRawDevice(const TXRawDevice&) = delete;
  TXRawDevice& operator=(const TXRawDevice&) = delete;
  virtual ~TXRawDevice() = default;

  // Reads up to into.size() bytes at `offset`: the count read (short at the end
  // of the device or before a bad area), or -errno when nothing could be read.
  virtual int64_t ReadAt(int64_t offset, std::span<uint8_t> into) = 0;
  // Capacity in bytes as the device reports it now.
  virtual int64_t Size() = 0;
  // False once the device has gone (reader unplugged, card removed).
  virtual bool StillPresent() = 0;
};
