// Shortcuts as ".desktop" files.
#include "platform/desktop_entry.h"

#include "platform/safe_files.h"

namespace {

// Values of string keys escape newlines and backslashes.
std::string EscapeValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// A backslash before n, t, r or s gives newline, tab, return or space; before any other character
// it yields that character, so a doubled backslash becomes one; a lone trailing backslash is kept.
std::string UnescapeValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

}  // namespace

// Percent signs are doubled first so none is read as a field code: "50%" becomes "50%%".
std::string QuoteExecArgument(std::string_view argument) {
  std::string doubled;
  for (char c : argument) {
    doubled += c;
    if (c == '%') doubled += '%';
  }
  // An empty argument, or one holding any listed character, is wrapped in double quotes; inside
  // them the quote, backtick, dollar and backslash get a backslash, so "a b" becomes "\"a b\"".
  const bool plain = !doubled.empty() &&
                     doubled.find_first_of(" \t\n\"'\\><~|&;$*?#()`=") == std::string::npos;
  if (plain) return doubled;
  std::string out = "\"";
  for (char c : doubled) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string DesktopEntryText(const TXDesktopEntry& entry) {
  std::string exec;
  // Arguments are joined by single spaces.
  for (const std::string& a : entry.Exec) exec += (exec.empty() ? "" : " ") + QuoteExecArgument(a);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeValue(entry.Name) + "\n";
  if (!entry.Comment.empty()) text += "Comment=" + EscapeValue(entry.Comment) + "\n";
  // The quoted line is escaped once more as a string value, so each backslash added by quoting is
  // doubled in the file; DesktopEntryExec undoes the two steps in reverse order.
  text += "Exec=" + EscapeValue(exec) + "\n";
  if (!entry.Path.empty()) text += "Path=" + EscapeValue(entry.Path) + "\n";
  if (!entry.Icon.empty()) text += "Icon=" + EscapeValue(entry.Icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

// Only the first Exec key inside a "[Desktop Entry]" group counts; lines in other groups are
// skipped, and trailing carriage returns are dropped.
std::vector<std::string> DesktopEntryExec(std::string_view text) {
  bool inGroup = false;
  std::string exec;
  bool found = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    // The key is matched exactly at the line's start: "Exec =" or " Exec=" is not found.
    if (inGroup && !found && line.substr(0, 5) == "Exec=") {
      exec = UnescapeValue(line.substr(5));
      found = true;
    }
  }
  std::vector<std::string> args;
  size_t i = 0;
  while (i < exec.size()) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i >= exec.size()) break;
    std::string arg;
    // Inside quotes a backslash takes the next character literally; the closing quote is skipped,
    // and an unclosed quote runs to the end of the line.
    if (exec[i] == '"') {
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        arg += exec[i];
      }
      ++i;
    } else {
      for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) arg += exec[i];
    }
    // Doubled percent signs are undone after the quotes are removed, mirroring the order
    // QuoteExecArgument applied them.
    std::string undoubled;
    for (size_t k = 0; k < arg.size(); ++k) {
      undoubled += arg[k];
      if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    args.push_back(std::move(undoubled));
  }
  return args;
}

bool WriteDesktopEntry(const std::string& path, const TXDesktopEntry& entry, int& error) {
  const auto [folder, name] = SplitPathName(path);
  // The file's own folder is taken as its path names it; the file itself is replaced.
  TXFd dir(OpenFolderFollowing(folder, error));
  if (!dir.Valid()) return false;
  const std::string text = DesktopEntryText(entry);
  return WriteFileAt(dir.Get(), name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     {}, error);
}
