// The JPEG pictures inside a CR3 raw file: the thumbnail (THMB) in the maker's
// uuid box of the moov box, and the preview (PRVW) in a top-level uuid box.
#pragma once

#include <array>
#include <cstdint>

#include "core/streams/stream.h"
#include "recovery/formats/picture.h"

// The uuid box in moov that holds THMB, and the top-level one that holds PRVW.
inline constexpr std::array<uint8_t, 16> kCr3MetadataUuid{0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                                          0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
inline constexpr std::array<uint8_t, 16> kCr3PreviewUuid{0xEA, 0xF4, 0x2B, 0x5E, 0x1C, 0x98, 0x4B, 0x88,
                                                         0xB9, 0xFB, 0xB7, 0xDC, 0x40, 0x6E, 0x4D, 0x16};

// Decodes the embedded JPEG that suits `box` best (the small thumbnail for
// small boxes, the preview for larger ones, the other when the first fails)
// of the CR3 file `stream` holds from position 0. `size` stays 0 x 0: the
// pictures are smaller than the raw image. False when neither decodes.
bool DecodeCr3Preview(TXStream& stream, TXSize box, TXPicture& image, TXSize& size);
