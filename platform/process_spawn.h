// Starting a program with an argument vector (no shell) and waiting for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TXSpawnResult {
  bool Started = false;
  int Error = 0;        // errno when it could not be started
  int ExitStatus = -1;  // the exit code, or 128 + signal
};

// Starts argv[0] (an absolute path, not searched for) with `argv` in `folder` (empty: the
// current folder) and waits for it, calling `pump` about every 20 ms meanwhile.
TXSpawnResult SpawnAndWait(const std::vector<std::string>& argv, const std::string& folder,
                           const std::function<void()>& pump = {});

// Splits a parameter text the way a command line is split: blanks separate, double quotes
// group (a quote is written as two quotes inside quotes or as \").
std::vector<std::string> SplitParameters(std::string_view text);
