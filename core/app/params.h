// The command line: all entries, entry 0 being the program path as started.
#pragma once

#include <string>
#include <vector>

#include "core/object/object.h"

class TXTarnParams : public TXInitializableObject {
 public:
  explicit TXTarnParams(std::vector<std::string> entries);
  TXTarnParams(int argc, const char* const* argv);
  ~TXTarnParams() override;

  // Every entry, the program path first.
  const std::vector<std::string>& Entries() const { return Entries_; }
  // With a ":" in `switchName`, the first entry beginning with it; otherwise the first
  // entry equal to it; both without regard to (ASCII) case. Entry 0 takes part. −1: none.
  int IndexOfSwitch(const std::string& switchName) const;
  // IndexOfSwitch(switchName) ≥ 0.
  bool HasSwitch(const std::string& switchName) const { return IndexOfSwitch(switchName) >= 0; }
  // The rest of the matching entry after the switch, one pair of surrounding double
  // quotes removed; empty when the switch is absent.
  std::string SwitchValue(const std::string& switchName) const;

 private:
  std::vector<std::string> Entries_;
};

// The living command-line object, or null.
TXTarnParams* TarnParams();
