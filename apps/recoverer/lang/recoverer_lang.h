// The recovery program's built-in language pack.
#pragma once

#include <cstdint>
#include <span>

#include "core/persistence/stream_object.h"

// The English pack as the program carries it: deflated.
std::span<const uint8_t> RecovererLgStreamDeflated();
// The stream box "lgStream" holding the English pack (application 7000, version 500),
// inflated on first use and kept for the life of the process; AddLanguage borrows its
// stream.
TXStreamBox& RecovererLgStream();
