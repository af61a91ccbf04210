// `recoverer-cli info SOURCE`: what a sector source knows about a card or image.
#pragma once

#include <string>

// Prints the source's details and signature hits; the process exit status.
int RunInfo(const std::string& source);
