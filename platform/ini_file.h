// INI files: sections of "key=value" lines, names compared without case; comments and
// unknown lines are kept as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TXIniFile {
 public:
  // The file's text; a missing file reads as empty. False (with errno in `error`) when the
  // file cannot be read or is a link.
  bool Load(const std::string& path, int& error);
  // Parses text.
  void SetText(std::string_view text);
  // The file's text, lines ending in LF.
  std::string Text() const;
  // Writes the text through a temporary file renamed over the path.
  bool Save(const std::string& path, int& error) const;

  // The value of `key` in `section`.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  // Sets `key` in `section`, adding either when missing.
  void Write(std::string_view section, std::string_view key, std::string_view value);
  // Removes `key` from `section`; nothing when missing.
  void DeleteKey(std::string_view section, std::string_view key);
  // Replaces the lines of `section` (added when missing).
  void WriteSection(std::string_view section, const std::vector<std::string>& lines);
  // Removes the section with its lines.
  void DeleteSection(std::string_view section);
  // True when the section exists.
  bool HasSection(std::string_view section) const;

 private:
  struct Section {
    std::string Name;  // empty for lines before the first section
    std::vector<std::string> Lines;
  };
  Section* Find(std::string_view name);
  const Section* Find(std::string_view name) const;
  std::vector<Section> Sections_;
};
