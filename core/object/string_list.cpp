/*
 * Joins Lines with CRLF and splits text on CR, LF or CRLF, each of which ends one line.
 */
#include "core/object/string_list.h"

#include <algorithm>

std::string TXStringList::Text() const {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += Lines[i];
  }
  return text;
}

void TXStringList::SetText(std::string_view text) {
  Lines.clear();
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      Lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A final line break adds no empty line: "a\n\nb\n" gives "a", "", "b", which Text joins back
  // without the trailing break.
  if (!line.empty()) Lines.push_back(std::move(line));
}

bool TXStringList::Contains(std::string_view line) const {
  return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
}
