// Error lines of recoverer-cli: "recoverer-cli: WHAT: WHY", one per line.
#pragma once

#include <string>

#include "core/streams/error_record.h"

// --verbose: recorded failures also show the engine's numeric code.
extern bool gVerbose;

// Prints "recoverer-cli: " and the formatted text as one line on standard error.
[[gnu::format(printf, 1, 2)]] void PrintError(const char* format, ...);

// Why a recorded failure happened, in words: the system's message when there
// is an errno, else the meaning of the code.
std::string ReasonOf(const TXErrorData& e);

// "recoverer-cli: NAME: REASON" for a recorded failure, NAME being the path
// the record names or `fallback`; under --verbose the code follows.
void PrintRecordedError(const std::string& fallback, const TXErrorData& e);
