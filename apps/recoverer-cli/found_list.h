// Printing found files: a table for people, JSON for scripts.
#pragma once

#include <cstdio>

#include "recovery/engine/file_item.h"

void PrintFileTable(std::FILE* out, const TXDRFileCollection& files);
void PrintFileJson(std::FILE* out, const TXDRFileCollection& files);
