// Reading pack sources and writing pack containers.
#include "tools/lgc/pack_source.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>

#include "core/streams/error_record.h"

namespace {

// Strips spaces and tabs at both ends only; an all-blank string gives an empty result.
std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Accepts only a whole, non-empty decimal within uint32_t: "12a", "+5", "-1" and "4294967296" all
// fail, the last as out of range.
bool ParseNumber(const std::string& text, uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Lower-case a to f does not count.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The length comes from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
    // 3, 11110xxx is 4, and anything else, such as a stray 10xxxxxx byte, fails; 0xC3 gives 2.
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The text with its escapes resolved; false on an unknown escape.
bool Unescape(std::string_view raw, std::string& text) {
  text.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      text += raw[i];
      continue;
    }
    // A backslash at the very end has nothing to escape and fails.
    if (++i == raw.size()) return false;
    switch (raw[i]) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case '\\': text += '\\'; break;
      default: return false;
    }
  }
  return true;
}

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching end of file sets eof and fail but not bad, so only a hard stream error counts.
  return !in.bad();
}

class TXSourceParser {
 public:
  TXSourceParser(const std::filesystem::path& folder, TXPackSource& source) : Folder_(folder), Source_(source) {}

  // False with the message in `error`.
  bool Line(std::string_view line, std::string& error) {
    // Drops the carriage return of a CRLF ending.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') return true;
    // The untrimmed line is tested, so a text line's "$" must stand in the first column; an
    // indented one is read as a header line.
    if (line[0] == '$') return Text(line, error);
    // Once a text line has appeared, header lines are refused.
    if (InTexts_) return Fail(error, "expected a \"$XXXXXXXX=text\" line");
    return Header(line, error);
  }

  bool Finish(std::string& error) {
    for (const char* key : {"Name", "LgID", "AppID", "AppVer"})
      if (!Keys_.contains(key)) return Fail(error, std::string("the header has no ") + key);
    const auto one = std::find_if(Source_.Texts.begin(), Source_.Texts.end(),
                                  [](const auto& t) { return t.first == 1; });
    // Text $00000001 must equal the decimal LgID: LgID 1033 needs "$00000001=1033".
    if (one == Source_.Texts.end() || one->second != std::to_string(Source_.Project->LgID))
      return Fail(error, "text $00000001 must hold the language id, " + std::to_string(Source_.Project->LgID));
    return true;
  }

  int LineNumber = 0;

 private:
  bool Fail(std::string& error, const std::string& what) {
    // LineNumber 0 marks the checks made after the last line, which carry no line prefix.
    error = (LineNumber > 0 ? "line " + std::to_string(LineNumber) + ": " : std::string()) + what;
    return false;
  }

  bool Header(std::string_view line, std::string& error) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Fail(error, "expected \"Key: value\" in the header");
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    TXLgProject& p = *Source_.Project;
    // Document is handled before the duplicate test, so it may appear any number of times.
    if (key == "Document") return Document(value, error);
    if (!Keys_.insert(key).second) return Fail(error, "\"" + key + "\" given twice");
    if (!ValidUtf8(value)) return Fail(error, "the value is not UTF-8");
    // The three numeric keys are parsed straight into the project's fields.
    uint32_t* number = key == "LgID" ? &p.LgID : key == "AppID" ? &p.AppID : key == "AppVer" ? &p.AppVer : nullptr;
    if (number != nullptr) {
      if (!ParseNumber(value, *number)) return Fail(error, "\"" + key + "\" must be a decimal number");
      return true;
    }
    if (key == "Name") p.SetName(value);
    else if (key == "Revision") p.Revision = value;
    else if (key == "Author") p.Author = value;
    else if (key == "Contact") p.Contact = value;
    else if (key == "Comments") p.Comments = value;
    else if (key == "Data") p.Data = value;
    else return Fail(error, "unknown header key \"" + key + "\"");
    return true;
  }

  bool Document(const std::string& file, std::string& error) {
    const std::filesystem::path path = Folder_ / file;
    std::string bytes;
    if (file.empty() || !ReadFile(path, bytes)) return Fail(error, "cannot read the document \"" + file + "\"");
    // Items are named by the file stem, so "intro.rtf" and "intro.txt" both give "intro" and the
    // second is refused below.
    const std::string name = path.stem().string();
    TXLgProject& p = *Source_.Project;
    for (size_t i = 0; i < p.Items.Count(); ++i)
      if (p.Items[i].Name == name) return Fail(error, "two documents named \"" + name + "\"");
    TXBI& item = p.Items.Add();
    item.Name = name;
    item.Data.Name = name;
    // extension() keeps the leading dot, so intro.rtf has the data class ".rtf".
    item.Data.DataClass = path.extension().string();
    item.Data.FileName = path.filename().string();
    item.Data.Size = static_cast<int64_t>(bytes.size());
    item.Data.DataStream.WriteExact(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Rewound so readers of the stream start at its first byte.
    item.Data.DataStream.SetPosition(0);
    Source_.Documents.push_back(path);
    return true;
  }

  bool Text(std::string_view line, std::string& error) {
    InTexts_ = true;
    // Needs "$" at 0, hex digits at 1 to 8 and "=" at 9; the text starts at 10 and may be empty.
    if (line.size() < 10 || line[9] != '=' || !std::all_of(line.begin() + 1, line.begin() + 9, IsUpperHex))
      return Fail(error, "a text line is \"$\", eight upper-case hexadecimal digits, \"=\" and the text");
    uint32_t id = 0;
    // The digit check above leaves eight hex digits, which always fit uint32_t: "$0000001F=Hi"
    // gives id 31.
    std::from_chars(line.data() + 1, line.data() + 9, id, 16);
    if (id == 0) return Fail(error, "text id 0 is not allowed");
    // The message quotes the id as written, "$" and its digits.
    if (!Ids_.insert(id).second) return Fail(error, "text id " + std::string(line.substr(0, 9)) + " given twice");
    std::string text;
    if (!Unescape(line.substr(10), text)) return Fail(error, "unknown escape; use \\n, \\r, \\t or \\\\");
    if (!ValidUtf8(text)) return Fail(error, "the text is not UTF-8");
    Source_.Texts.emplace_back(id, std::move(text));
    return true;
  }

  std::filesystem::path Folder_;
  TXPackSource& Source_;
  std::set<std::string> Keys_;
  std::set<uint32_t> Ids_;
  bool InTexts_ = false;
};

}  // namespace

bool ParsePackSource(const std::string& text, const std::filesystem::path& folder, const std::string& name,
                     TXPackSource& source, std::string& error) {
  // Any earlier contents are cleared first, so after a failure the source holds only what was
  // parsed before the mistake.
  source = TXPackSource{};
  source.Project = Make<TXLgProject>();
  TXSourceParser parser(folder, source);
  std::string_view rest(text);
  // A UTF-8 byte order mark at the start is skipped.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  bool ok = true;
  while (ok && !rest.empty()) {
    const size_t end = rest.find('\n');
    ++parser.LineNumber;
    ok = parser.Line(rest.substr(0, end), error);
    // A last line without a line feed is taken whole, and a trailing line feed adds no empty line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (ok) {
    parser.LineNumber = 0;
    ok = parser.Finish(error);
  }
  if (!ok) {
    // Errors from the lines and from Finish both get the name in front.
    error = name + ": " + error;
    return false;
  }
  std::string words;
  // The Words stream is built only once the whole source is valid, from the texts in source order.
  for (const auto& [id, t] : source.Texts) words += LgWordLine(id, t);
  source.Project->Words.WriteExact(std::span(reinterpret_cast<const uint8_t*>(words.data()), words.size()));
  source.Project->Words.SetPosition(0);
  return true;
}

bool ReadPackSource(const std::filesystem::path& path, TXPackSource& source, std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = path.string() + ": cannot read the file";
    return false;
  }
  // Documents are looked up beside the source file, and its path names it in errors.
  return ParsePackSource(text, path.parent_path(), path.string(), source, error);
}

bool WritePack(TXPackSource& source, std::vector<uint8_t>& pack, std::string& error) {
  TXLgFiler filer;
  filer.Bind(source.Project.get(), kLgBindProject);
  TXMemoryStream out;
  if (!filer.SaveToStream(out)) {
    // The filer's reason is reported through the last error code.
    error = "writing the pack failed (code " + std::to_string(GetErrorCode()) + ")";
    return false;
  }
  pack = out.Bytes();
  return true;
}
