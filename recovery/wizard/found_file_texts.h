// The texts and groups a found file is listed with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recovery/engine/file_item.h"

// The list's groups, in their order on screen.
enum TXDRFileGroup : int8_t { fgImage = 0, fgVideo = 1, fgAudio = 2 };
inline constexpr int kFileGroupCount = 3;

// Video-kind extensions go to the video group, audio-kind ones to the audio
// group, everything else to the image group.
TXDRFileGroup FileGroupOfExtension(std::string_view extension);

// "512 bytes", "1.50 KB", "2.00 MB", "1.25 GB".
std::string FileSizeText(int64_t bytes);
// "4000x3000"; empty when the width or height is unknown.
std::string PictureSizeText(TXSize size);
// The created date as the list shows it ("2024-05-17 10:30:00"); empty when the
// file has no created date (the list shows its "unknown" text then).
std::string CreatedDateText(const TXDRFileItem& item);
// "Rejoined from 3 pieces" for a photo carving put back together; empty for
// any other file.
std::string ReassembledText(const TXDRFileItem& item);
