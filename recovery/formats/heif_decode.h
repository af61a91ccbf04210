// Decoding HEIC/HEIF/AVIF pictures into small fitted pictures.
#pragma once

#include "core/streams/stream.h"
#include "recovery/formats/picture.h"

// Decodes the picture of the HEIF file `stream` holds from position 0 and fits
// it into `box`: the embedded thumbnail when it is at least as large as the
// box, the primary image otherwise. `size` receives the primary image's size.
// The primary image is held to the JPEG decoder's pixel and memory limits.
// False, with `image` empty, for anything the decoder cannot decode and when
// the HEIF library cannot be opened; EXError raised by the stream's reads
// propagates after the decoder has been cleaned up.
bool DecodeHeifPicture(TXStream& stream, TXSize box, TXPicture& image, TXSize& size);
