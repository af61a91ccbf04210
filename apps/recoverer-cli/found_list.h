// Printing found files: a table for people, JSON for scripts.
#pragma once

#include <cstdio>

#include <string>
#include <vector>

#include "recovery/engine/file_item.h"
#include "recovery/engine/restore_report.h"

void PrintFileTable(std::FILE* out, const TXDRFileCollection& files);
// What a report says about the run besides the files.
struct TXRunFacts {
  std::string ProgramVersion;
  std::vector<std::string> CommandLine;
  std::string Source;
  bool Device = false;
  int64_t SourceSize = 0;
  std::string FileSystem;               // of the whole source; empty when none was found
  std::string PartitionJson = "null";   // the trusted partition table as JSON
  int Partition = 0;                    // --partition; 0 for all
  TXDateTime Started, Ended;            // local wall-clock time
  std::vector<std::string> Selection;   // extensions without their dot
  bool Cancelled = false;
  std::string ErrorJson = "null";       // what stopped the run, as JSON
};

// The report of a run as a JSON object: the format's version, the run's facts
// and a "files" array; with a restore report, each file carries what the
// restore did with it ("restore": null when it was not tried). Statuses are
// stable lower-case words, unknown sizes and dates null, dates ISO 8601.
std::string ReportJson(const TXRunFacts& run, const TXDRFileCollection& files, const TXDRRestoreReport* report);
// "2024-05-17T10:30:00", or "null" for an unknown date, ready for JSON.
std::string IsoDateJson(const TXDateTime& t);
// "cannot create", "no free name", ...: why a file was not restored.
const char* FailureText(TXRestoreFailure failure);
