/*
 * Holds the rules for answering the unreadable-cluster question: which answer to preselect, and
 * how a typed skip count becomes a number of at least 1.
 */
#include "recovery/engine/cluster_error.h"

#include <charconv>

uint8_t TXDRClusterErrorDialog::Preselected() const {
  const bool kept = Choice == ceSkipOne || Choice == ceSkipMany || Choice == ceFinish;
  return kept ? Choice : static_cast<uint8_t>(ceIgnoreAll);
}

// Spaces, tabs and one leading plus are stripped before parsing. For example, " 12 " gives 12 and
// "+3" gives 3, while "0", "-2", "5x" and "" all give 1.
int64_t TXDRClusterErrorDialog::ParseSkipCount(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero or fewer clusters would skip nothing and stall on the same cluster.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) return 1;
  return value;
}

void TXDRClusterErrorDialog::SetSkipCountText(std::string_view text) { SkipCount = ParseSkipCount(text); }
