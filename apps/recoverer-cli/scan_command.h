// `recoverer-cli scan SOURCE`: a deep scan through the recovery engine, then a
// list of what was found and, on request, a restore.
#pragma once

#include <string>

struct TXScanOptions {
  std::string Source;
  std::string Types;       // empty: the stored selection
  std::string RestoreDir;  // empty: no restore
  std::string JsonPath;    // empty: no JSON; "-": standard output
  bool Quiet = false;
};

// The process exit status: 0 success, 2 failure, 3 cancelled.
int RunScan(const TXScanOptions& options);
