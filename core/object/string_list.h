// A list of text lines with its CR LF text form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TXStringList {
  std::vector<std::string> Lines;

  // The lines joined by CR LF.
  std::string Text() const;
  // Replaces the lines by those of `text` (split at CR LF, LF or CR).
  void SetText(std::string_view text);
  // True when `line` is one of the lines (exact comparison).
  bool Contains(std::string_view line) const;
  bool operator==(const TXStringList&) const = default;
};
