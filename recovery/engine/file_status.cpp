/*
 * Renders the status set as flag names joined by commas inside brackets, one per set bit in enum
 * order; an empty set gives "[]".
 */
#include "recovery/engine/file_status.h"

std::string TXDRFileStatusSet::ToText() const {
  static const char* const names[] = {"drValidated",    "drThnValidated", "drThnError",
                                      "drEntry",        "drDeletedEntry", "drScanValid",
                                      "drScanError",    "drReassembled"};
  std::string text = "[";
  for (int i = 0; i < 8; ++i) {
    if (!(Bits_ & (1u << i))) continue;
    // The text starts as "[", so a comma goes only between names.
    if (text.size() > 1) text += ",";
    text += names[i];
  }
  return text + "]";
}
