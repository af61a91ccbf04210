// Decoding JPEG pictures into small fitted pictures, at one eighth or full size.
#pragma once

#include <cstdint>

#include "core/streams/stream.h"
#include "recovery/formats/decode_memory.h"
#include "recovery/formats/picture.h"

// Limits for untrusted headers: a picture may claim at most this many pixels,
// and no more per byte of the stream than any real encoder achieves.
inline constexpr int64_t kMaxJpegPixels = int64_t{1} << 28;
inline constexpr int64_t kMaxJpegPixelsPerByte = 4096;
// The most memory one decode may take. A progressive picture keeps all its
// coefficients (two bytes each) at once; one that needs more fails like any
// undecodable picture, so a whole scan stays well under 512 MiB. This admits
// progressive pictures of about 85 megapixels in the usual 4:2:0 sampling.
inline constexpr int64_t kJpegDecodeMemory = int64_t{256} << 20;

// What every JPEG decode of the process takes its large buffers from: decodes
// on several threads at once wait for each other rather than each taking
// kJpegDecodeMemory, so the promise holds with any number of decoders.
TXDecodeMemory& JpegDecodeMemory();

// Where the decoded picture came from.
struct TXJpegDecodeInfo {
  TXSize Decoded;       // the size libjpeg produced
  bool Eighth = false;  // decoded at one eighth of the full size
};

// Decodes the JPEG that `stream` holds from position 0 and fits it into `box`
// (boxes under 200 pixels try one eighth first). False, with `image` empty, for
// anything that is not a whole, clean JPEG: libjpeg's errors and its warnings
// about corrupt data, absurd dimensions, an empty stream. EXError raised by the
// stream's reads propagates after libjpeg has been cleaned up.
bool DecodeJpegPicture(TXStream& stream, TXSize box, TXPicture& image, TXJpegDecodeInfo& info);

// DecodeJpegPicture for a thumbnail or preview: `size` receives the picture's
// own size (its decoded size times 8 when decoded at one eighth) when
// `reportSize`, else 0 x 0. Raises like DecodeJpegPicture.
bool DecodeJpegThumbnail(TXStream& stream, TXSize box, bool reportSize, TXSize& size, TXPicture& image);
