// INI files.
#include "platform/ini_file.h"

#include <cerrno>

#include "platform/safe_files.h"

namespace {

// Spaces and tabs are trimmed at both ends, and a trailing carriage return is trimmed too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Compares case-insensitively for ASCII letters only; other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The key of a "key=value" line, or nullopt for comments and other lines.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

}  // namespace

// The sections are cleared first; a missing file loads as empty and returns true without touching
// error.
bool TXIniFile::Load(const std::string& path, int& error) {
  Sections_.clear();
  int e = 0;
  std::optional<std::string> text = ReadFileNoFollow(path, e);
  if (!text) {
    if (e == ENOENT) return true;
    error = e;
    return false;
  }
  SetText(*text);
  return true;
}

// The first section is unnamed and holds any lines before the first header. Other lines are kept
// verbatim, so comments and spacing survive a round trip through Text.
void TXIniFile::SetText(std::string_view text) {
  Sections_.clear();
  Sections_.push_back({});
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      // Header names are trimmed: "[ Main ]" names the section "Main".
      Sections_.push_back({std::string(Trim(t.substr(1, t.size() - 2))), {}});
      continue;
    }
    Sections_.back().Lines.emplace_back(line);
  }
}

// The unnamed section prints without a header; every line gains a newline, including a last line
// that had none.
std::string TXIniFile::Text() const {
  std::string out;
  for (const Section& s : Sections_) {
    if (!s.Name.empty()) out += "[" + s.Name + "]\n";
    for (const std::string& line : s.Lines) out += line + "\n";
  }
  return out;
}

bool TXIniFile::Save(const std::string& path, int& error) const {
  const auto [folder, name] = SplitPathName(path);
  // The file's own folder is taken as its path names it; the file itself is replaced.
  TXFd dir(OpenFolderFollowing(folder, error));
  if (!dir.Valid()) return false;
  const std::string text = Text();
  return WriteFileAt(dir.Get(), name,
                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {}, error);
}

// Only named sections are searched, so keys above the first header can be neither read nor
// written; the first case-insensitive match wins.
TXIniFile::Section* TXIniFile::Find(std::string_view name) {
  for (Section& s : Sections_)
    if (!s.Name.empty() && SameText(s.Name, name)) return &s;
  return nullptr;
}

const TXIniFile::Section* TXIniFile::Find(std::string_view name) const {
  // The const overload reuses the mutable search and changes nothing.
  return const_cast<TXIniFile*>(this)->Find(name);
}

bool TXIniFile::HasSection(std::string_view section) const { return Find(section) != nullptr; }

std::optional<std::string> TXIniFile::Read(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (s == nullptr) return std::nullopt;
  for (const std::string& line : s->Lines) {
    const auto k = KeyOf(line);
    // The first matching key wins; its value is everything after the first '=', trimmed.
    if (k && SameText(*k, key)) return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

void TXIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = Find(section);
  if (s == nullptr) {
    // An empty list gains the unnamed section first, keeping the rule that the first section is
    // the unnamed one.
    if (Sections_.empty()) Sections_.push_back({});
    Sections_.push_back({std::string(section), {}});
    s = &Sections_.back();
  }
  const std::string line = std::string(key) + "=" + std::string(value);
  for (std::string& l : s->Lines) {
    const auto k = KeyOf(l);
    // Only the first matching line is rewritten, as plain "key=value" without its former spacing;
    // later duplicates stay.
    if (k && SameText(*k, key)) {
      l = line;
      return;
    }
  }
  // New keys go after the last key, before trailing blank lines.
  size_t at = s->Lines.size();
  while (at > 0 && Trim(s->Lines[at - 1]).empty()) --at;
  s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void TXIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = Find(section);
  if (s == nullptr) return;
  // Every line with the key is removed, not only the first.
  std::erase_if(s->Lines, [&](const std::string& l) {
    const auto k = KeyOf(l);
    return k && SameText(*k, key);
  });
}

void TXIniFile::WriteSection(std::string_view section, const std::vector<std::string>& lines) {
  Section* s = Find(section);
  if (s == nullptr) {
    if (Sections_.empty()) Sections_.push_back({});
    Sections_.push_back({std::string(section), {}});
    s = &Sections_.back();
  }
  // All of the section's lines are replaced, comments included.
  s->Lines = lines;
}

void TXIniFile::DeleteSection(std::string_view section) {
  // Every section with a matching name is removed, not only the first.
  std::erase_if(Sections_, [&](const Section& s) { return !s.Name.empty() && SameText(s.Name, section); });
}
