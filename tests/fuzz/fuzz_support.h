// Shared pieces of the card-data fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "recovery/formats/scan_format.h"

// The input as a card image file held in memory (a memfd), opened through the
// same file source a scan of an image uses.
class TXMemoryCard {
 public:
  TXMemoryCard();
  ~TXMemoryCard();
  TXMemoryCard(const TXMemoryCard&) = delete;
  TXMemoryCard& operator=(const TXMemoryCard&) = delete;

  // Replaces the card's bytes; the path to open them by.
  const std::string& Load(const uint8_t* data, size_t size);

 private:
  int Fd_ = -1;
  std::string Path_;
};

// Runs each format over the input as the carving does: the start check, the end
// search from the first byte, then validation and thumbnail of what it delimits.
void FuzzFormats(const uint8_t* data, size_t size,
                 std::initializer_list<const TXDRScanFormatClass*> classes);
