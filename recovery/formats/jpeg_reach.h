// How far a JPEG held in memory decodes cleanly, and whether the picture runs
// on smoothly across a point where two pieces of it were joined.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct TXJpegReach {
  // Every row decoded without a warning and the end marker closes the data.
  bool Clean = false;
  // Bytes read when the first fault showed (a warning, an error, the data
  // ending early); the size of the data when Clean.
  int64_t Failed = 0;
  // Offset of the first entropy-coded byte; 0 when the header did not decode.
  int64_t ScanStart = 0;
  // Per block row of the picture: the bytes read once it had been decoded.
  std::vector<int64_t> RowEnd;
  // At the join: whether the rows decoded on both sides of it, and then
  // whether the picture runs on across it without a band.
  bool SeamJudged = false;
  bool SeamSmooth = false;
  double Seam = 0;  // the step at the join beyond the picture's own steps
};

// Decodes the luminance of `bytes` at one eighth (one value a block, read
// from the DC coefficients, which carry a band across a wrong join) and
// judges the seam at byte offset `join` when it is above 0; the decode stops
// at a seam that is not smooth.
TXJpegReach MeasureJpegReach(std::span<const uint8_t> bytes, int64_t join);
