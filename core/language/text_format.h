// Filling "%s"-style placeholders of language texts; a mismatch gives the text unformatted.
#pragma once

#include <fmt/printf.h>

#include <string>
#include <string_view>

#include "core/language/lg.h"

// `text` with its printf-style placeholders filled from `args`. When the arguments do not
// fit the placeholders, the text is returned as it is: a translation with a wrong
// placeholder must not take the window or the log line down with it.
template <class... A>
std::string FormatText(std::string_view text, const A&... args) {
  try {
    return fmt::sprintf(text, args...);
  } catch (const fmt::format_error&) {
    return std::string(text);
  }
}

// The current language's text `id`, formatted with `args`.
template <class... A>
std::string FormatLgText(TXTextID id, const A&... args) {
  return FormatText(CurrentLanguage().GetText(id), args...);
}
