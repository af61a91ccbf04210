// Thumbnails as the list keeps them: small JPEGs, a few kilobytes each, decoded
// again only for the icons on screen.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/formats/picture.h"

// The picture as a JPEG of the same size (quality 90); empty for an empty
// picture or when libjpeg fails.
std::vector<uint8_t> EncodeThumbnail(const TXPicture& picture);
// The picture back; null for bytes that are not a JPEG.
QImage DecodeThumbnail(std::span<const uint8_t> jpeg);
