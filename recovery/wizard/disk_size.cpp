// The drive page's size arithmetic.
#include "recovery/wizard/disk_size.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int64_t PredefinedSizeBytes(int index) {
  // An index outside the list gives 0. Index 12 is 4813 MiB, which gives 4813 * 1048576 =
  // 5046796288 bytes.
  if (index < 0 || index >= static_cast<int>(kPredefinedSizes.size())) return 0;
  return kPredefinedSizes[static_cast<size_t>(index)].Mebibytes * (int64_t{1} << 20);
}

std::optional<int64_t> CustomSizeBytes(const std::string& text, bool gigabytes) {
  std::string number = text;
  for (char& c : number)
    if (c == ',') c = '.';
  const size_t first = number.find_first_not_of(" \t");
  const size_t last = number.find_last_not_of(" \t");
  // Text that is empty or only blanks is rejected.
  if (first == std::string::npos) return std::nullopt;
  number = number.substr(first, last - first + 1);
  // Plain decimals only: no signs, exponents, "inf" or "nan".
  if (number.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  // Text such as "1.2.3" gets past the character filter, but strtod stops at the second dot, so
  // the *end test rejects it.
  const double value = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  // Rounds to a whole number: "2.5" becomes 2 and "0.4" becomes 0, which the next test rejects.
  const double whole = std::nearbyint(value);  // the default rounding mode: halves to even
  const double unit = gigabytes ? 1073741824.0 : 1048576.0;
  // Checks the limit in double before converting, so the int64 product cannot overflow; 16384 in
  // GB mode is the largest accepted value.
  if (whole < 1 || whole * unit > static_cast<double>(kMaxCustomSizeBytes)) return std::nullopt;
  return static_cast<int64_t>(whole) * static_cast<int64_t>(unit);
}

std::string GigabytesText(int64_t bytes) {
  char text[32];
  // 1610612736 bytes gives "1.50".
  std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(bytes) / 1073741824.0);
  return text;
}
