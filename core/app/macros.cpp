// Path macros.
#include "core/app/macros.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app/core_app.h"

namespace {

// Defaulted equality compares both function and object, so removal matches only the exact
// registered pair.
struct TXExpander {
  TXMacroExpanderFunc Function;
  void* Object;
  bool operator==(const TXExpander&) const = default;
};

// Function-local statics are built on first use, so the lock and list exist even when an expander
// is added during static initialization elsewhere.
std::mutex& ExpanderLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TXExpander>& Expanders() {
  static std::vector<TXExpander> list;
  return list;
}

// Lines split at CR LF, LF or CR, as string lists split texts.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break: "a\r\nb" gives "a" and "b", while "a\n\nb" keeps an empty middle
    // line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A trailing break adds no empty last line; an empty text gives no lines at all.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Rewrites the part after the first `marker` of every line holding it, joins the
// lines with CR LF and trims the whole, as the "<short>" and "<reg>" steps do.
template <class F>
std::string PerMarkedLine(const std::string& text, std::string_view marker, F rewrite) {
  std::string joined;
  for (const std::string& line : SplitLines(text)) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) {
      joined += line;
    } else {
      joined += line.substr(0, at);
      joined += rewrite(line.substr(at + marker.size()));
    }
    joined += "\r\n";
  }
  // Every line, marked or not, gets CR LF, so LF-only texts come back with CR LF; the final trim
  // removes the last one.
  return TrimControls(joined);
}

// Linux has no 8.3 names: an existing path's short form is the path itself.
std::string ShortPath(const std::string& path) {
  std::error_code error;
  // An empty result means "<short>" followed by a missing path erases that path.
  if (path.empty() || !std::filesystem::exists(path, error)) return {};
  return path;
}

std::string RemoveAndCase(std::string text, std::string_view marker, bool upper) {
  text = ReplaceMacro(std::move(text), marker, "");
  // Only ASCII letters change case, and the whole text is affected, not just the part after the
  // marker.
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

void AddMacroExpander(TXMacroExpanderFunc function, void* object) {
  std::lock_guard guard(ExpanderLock());
  // Duplicates are allowed; each Add needs its own Remove.
  Expanders().push_back({function, object});
}

void RemoveMacroExpander(TXMacroExpanderFunc function, void* object) {
  std::lock_guard guard(ExpanderLock());
  auto& list = Expanders();
  auto it = std::find(list.begin(), list.end(), TXExpander{function, object});
  // Only the first matching pair is removed.
  if (it != list.end()) list.erase(it);
}

std::string ReplaceMacro(std::string text, std::string_view macro, std::string_view value) {
  // An empty macro would match at every position without advancing, so the text is returned
  // unchanged.
  if (macro.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(macro, at)) != std::string::npos) {
    text.replace(at, macro.size(), value);
    // Scanning resumes after the inserted value, so a value that contains the macro is not
    // replaced again.
    at += value.size();
  }
  return text;
}

std::string NowStamp(TXDateTime now) {
  const auto c = now.ToCivil();
  const auto day = TXDateTime::FromCivil(c.Year, c.Month, c.Day);
  // Serial 0 when the civil date does not convert back.
  const int64_t serial = day ? static_cast<int64_t>(day->Days) : 0;
  // Milliseconds since midnight; 06:00 is 21,600,000 ms, which gives ".2500".
  const int64_t ms = ((c.Hour * 60LL + c.Minute) * 60 + c.Second) * 1000 + c.Millisecond;
  // Integer arithmetic: noon is exactly 5000, never 4999.
  return std::to_string(serial) + "." + std::to_string(ms * 10000 / 86400000);
}

std::string RegistrySafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool keep = c == ' ' || c == '!' || c == '#' || c == '*' || c == '-' || c == '.' ||
                      c == ':' || c == '_' || (c >= '0' && c <= '9') ||
                      (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    out += keep ? static_cast<char>(c) : '_';
    // A byte of 0xC0 or more starts a UTF-8 sequence: "é" (0xC3 0xA9) yields one "_", while a
    // stray continuation byte without a lead gives its own "_".
    ++i;
    // One "_" per character: skip the continuation bytes of a UTF-8 sequence.
    if (c >= 0xC0)
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

std::string TrimControls(std::string_view text) {
  // Bytes are compared unsigned, so bytes of 0x80 and up are never trimmed.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ExpandPathMacros(const std::string& text) {
  return ExpandPathMacrosAt(text, TXTarnCoreApp::LocalNow());
}

std::string ExpandPathMacrosAt(const std::string& text, TXDateTime now) {
  std::vector<TXExpander> list;
  {
    std::lock_guard guard(ExpanderLock());
    // Copied under the lock and run outside it, so an expander may add or remove expanders without
    // deadlocking on the non-recursive mutex.
    list = Expanders();
  }
  std::string result = text;
  for (const TXExpander& e : list) result = e.Function(result, e.Object);
  // Without any "<" none of the built-in steps can match, so they are skipped.
  if (result.find('<') == std::string::npos) return result;
  // One reading for the whole text, so two "<now>" get the same stamp.
  if (result.find("<now>") != std::string::npos)
    result = ReplaceMacro(std::move(result), "<now>", NowStamp(now));
  // "<low>" and "<up>" case the whole text; with both present, "<up>" runs last and wins.
  if (result.find("<low>") != std::string::npos) result = RemoveAndCase(result, "<low>", false);
  if (result.find("<up>") != std::string::npos) result = RemoveAndCase(result, "<up>", true);
  if (result.find("<short>") != std::string::npos)
    result = PerMarkedLine(result, "<short>", [](const std::string& path) { return ShortPath(path); });
  // The rest after "<reg>" is trimmed before conversion, so blanks at its ends are dropped rather
  // than turned into kept spaces.
  if (result.find("<reg>") != std::string::npos)
    result = PerMarkedLine(result, "<reg>",
                           [](const std::string& rest) { return RegistrySafe(TrimControls(rest)); });
  return result;
}
