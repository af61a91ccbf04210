// The uninstaller's built-in language packs.
#pragma once

#include <cstdint>
#include <span>

#include "core/persistence/stream_object.h"

// The packs as the program carries them: deflated.
std::span<const uint8_t> UnwinderLgEnStreamDeflated();
std::span<const uint8_t> UnwinderLgHrStreamDeflated();
// The stream boxes "lgEnStream" (English, 9) and "lgHrStream" (Croatian, 1050), both for
// application 112, version 500; inflated on first use and kept for the life of the process.
TXStreamBox& UnwinderLgEnStream();
TXStreamBox& UnwinderLgHrStream();
