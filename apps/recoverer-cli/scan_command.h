// `recoverer-cli scan SOURCE`: a deep scan through the recovery engine, then a
// list of what was found and, on request, a restore.
#pragma once

#include <string>
#include <vector>

struct TXScanOptions {
  std::string Source;
  std::string Types;       // the stored selection unless TypesGiven
  bool TypesGiven = false;
  int Partition = 0;       // 0: every partition of a whole card
  int Jobs = 0;            // thumbnail decoders; 0: one per processor
  std::string RestoreDir;  // empty: no restore
  bool Flat = false;       // every file straight into RestoreDir, not into its folder there
  std::string JsonPath;    // empty: no JSON; "-": standard output
  std::string ReportPath;  // empty: RestoreDir/report.json when restoring
  std::vector<std::string> CommandLine;
  bool Quiet = false;
};

// The process exit status: 0 success, 2 failure (a file that could not be
// restored, JSON that could not be written, a refused source, folder or
// partition, an unusable type selection), 3 cancelled.
int RunScan(const TXScanOptions& options);
