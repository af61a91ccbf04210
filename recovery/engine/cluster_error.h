// The question asked when a cluster of a card cannot be read while it is imaged.
#pragma once

#include <cstdint>
#include <string_view>

// What the user answers.
enum TXClusterErrorChoice : uint8_t {
  ceNotAsked = 0,
  ceIgnoreAll = 1,   // zeros for this and every later unreadable cluster, no more questions
  ceSkipOne = 2,     // zeros for this cluster, ask again at the next one
  ceSkipMany = 3,    // zeros for SkipCount clusters from this one, unread
  ceFinish = 4,      // stop copying; the trailer is still written
};

// The question's data and the rules of its answers; whoever asks (a window, a
// terminal) fills Choice and SkipCount.
class TXDRClusterErrorDialog {
 public:
  uint8_t Choice = ceNotAsked;
  int64_t SkipCount = 10;
  int64_t ClusterNumber = 0;  // the failing cluster, counted from 1
  int64_t ClusterCount = 0;   // clusters of the drive, a short last one included
  int64_t ClusterSize = 0;

  // The answer to preselect: the previous one when it skipped or finished,
  // otherwise ignoring all errors.
  uint8_t Preselected() const;
  // Takes a typed skip count: a number of at least 1, else 1.
  void SetSkipCountText(std::string_view text);
  // The skip count as the edit shows it.
  static int64_t ParseSkipCount(std::string_view text);
};

// Asks the user about an unreadable cluster; runs in the main thread and returns
// once the answer is in `question`.
class IXClusterErrorAsker {
 public:
  virtual ~IXClusterErrorAsker() = default;
  virtual void Ask(TXDRClusterErrorDialog& question) = 0;
};
