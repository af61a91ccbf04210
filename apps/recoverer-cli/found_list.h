// Printing found files: a table for people, JSON for scripts.
#pragma once

#include <cstdio>

#include <string>

#include "recovery/engine/file_item.h"
#include "recovery/engine/restore_report.h"

void PrintFileTable(std::FILE* out, const TXDRFileCollection& files);
// The found files as a JSON array; with a report, each file carries what the
// restore did with it ("restore": null when it was not tried).
std::string FileJson(const TXDRFileCollection& files, const TXDRRestoreReport* report);
// "cannot create", "no free name", ...: why a file was not restored.
const char* FailureText(TXRestoreFailure failure);
