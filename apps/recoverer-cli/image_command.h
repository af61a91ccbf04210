// `recoverer-cli image DRIVE OUTPUT`: a card image through the recovery engine,
// with an optional map that lets an interrupted copy go on.
#pragma once

#include <cstdint>
#include <string>

struct TXImageOptions {
  std::string Drive;
  std::string Output;
  std::string OnError = "ask";  // ask, ignore, skip, skip:N, finish
  std::string MapPath;          // empty: no map
  bool Quiet = false;
};

// The --on-error value as a choice of the read-error question (0 for ask) and
// its skip count; false when it is none of the accepted words.
bool ParseOnError(const std::string& text, uint8_t& choice, int64_t& skipCount);

// The exit status: 0 the whole card imaged, 2 failure (a refused drive or
// output, an output that cannot be written, a lost card, reading finished at
// an unreadable cluster), 3 cancelled.
int RunImage(const TXImageOptions& options);
