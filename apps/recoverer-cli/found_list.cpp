/*
 * Renders found files in two forms. PrintFileTable writes an aligned table whose NAME column is
 * padded by terminal width. ReportJson builds a whole JSON report from TXRunFacts and each file's
 * status, extents and dates, adding each file's restore outcome when a restore report is given.
 * Shared helpers classify each file as live, deleted or carved from its status set, and that
 * origin decides both the table's folder text and the JSON folder value.
 */
#include "apps/recoverer-cli/found_list.h"

#include <cstring>
#include <string>

#include "apps/recoverer-cli/json_text.h"
#include "core/object/date_time.h"

namespace {

std::string DateText(const TXDateTime& t) {
  // A zero date returns an empty string so the table prints "-" instead.
  if (t.IsZero()) return {};
  const TXDateTime::Civil c = t.ToCivil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                c.Second);
  return buf;
}

// "live", "deleted" or "carved", the way the file was found.
const char* Origin(const TXDRFileItem& f) {
  // A live entry is tested before the deleted test, and a file with neither is carved.
  if (f.Status.Contains(TXDRFileStatusValue::drEntry)) return "live";
  if (f.Status.IsDeletedEntry()) return "deleted";
  return "carved";
}

// What the table's STATUS column says: the origin, or "rejoined" for a carved
// photo put back together from pieces.
const char* StatusWord(const TXDRFileItem& f) {
  return f.Status.IsReassembled() ? "rejoined" : Origin(f);
}

// "/" for a file system's root, "DCIM/100CANON/" for a folder, "-" for a carved file.
std::string FolderText(const TXDRFileItem& f) {
  if (std::strcmp(Origin(f), "carved") == 0) return "-";
  return "/" + f.Folder + (f.Folder.empty() ? "" : "/");
}

// Terminal columns a UTF-8 name takes: one a character, two for the wide
// East Asian ones and emoji.
size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII takes one byte; otherwise Utf8SequenceAt gives the sequence length. A 0 from it makes
    // the single byte count as one column, so stray bytes still advance the scan.
    const size_t n = c < 0x80 ? 1 : Utf8SequenceAt(text, i);
    if (n == 0) {
      ++width, ++i;
      continue;
    }
    // The lead byte keeps its low 7 - n bits. For C3 A9, n is 2 and the mask is 0x1F, so cp
    // becomes 0x03 << 6 | 0x29 = 0xE9, which takes one column.
    char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
    i += n;
  }
  return width;
}

// `text` padded with spaces to `columns` terminal columns.
std::string Padded(const std::string& text, size_t columns) {
  // Padding by display width, not with %-24s, which counts bytes, keeps accented and wide names
  // aligned. A name at or over the width is kept whole and pushes the rest of the row right.
  const size_t width = DisplayWidth(text);
  return width >= columns ? text : text + std::string(columns - width, ' ');
}

std::string StatusNames(const TXDRFileStatusSet& status) {
  // "[a,b]" -> "\"a\", \"b\""
  std::string text = status.ToText(), out;
  // Drops the first and last characters, so "[]" gives an empty string and no names.
  text = text.substr(1, text.size() - 2);
  // Splits on commas; the last name has no comma after it, which ends the loop.
  for (size_t start = 0; start < text.size();) {
    const size_t comma = text.find(',', start);
    const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out += (out.empty() ? "" : ", ") + JsonString(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

void PrintFileTable(std::FILE* out, const TXDRFileCollection& files) {
  std::fprintf(out, "%-24s %-8s %12s %11s  %-19s  %-19s  %s\n", "NAME", "STATUS", "SIZE", "PICTURE", "CREATED",
               "MODIFIED", "FOLDER");
  for (const auto& f : files) {
    // The picture text stays "-" unless the file has picture dimensions.
    char picture[24] = "-";
    if (f->HasPictureSize()) std::snprintf(picture, sizeof picture, "%dx%d", f->PictureSize.Width, f->PictureSize.Height);
    const std::string created = DateText(f->Created), modified = DateText(f->Modified);
    std::fprintf(out, "%s %-8s %12lld %11s  %-19s  %-19s  %s\n", Padded(f->Name, 24).c_str(), StatusWord(*f),
                 static_cast<long long>(f->Size()), picture, created.empty() ? "-" : created.c_str(),
                 modified.empty() ? "-" : modified.c_str(), FolderText(*f).c_str());
  }
}

// Values outside the listed ones fall through to "failed".
const char* FailureText(TXRestoreFailure failure) {
  switch (failure) {
    case TXRestoreFailure::rfNone: return "restored";
    case TXRestoreFailure::rfBadName: return "unusable name";
    case TXRestoreFailure::rfNoFreeName: return "cannot choose a free name";
    case TXRestoreFailure::rfCreate: return "cannot create";
    case TXRestoreFailure::rfWrite: return "cannot write";
  }
  return "failed";
}

namespace {

std::string OutcomeJson(const TXDRRestoredFile* r) {
  // null means the restore was not tried for this file. A failure carries errno 0 and an empty
  // error text when the system gave no code.
  if (r == nullptr) return "null";
  if (r->Restored())
    return "{\"outcome\": \"restored\", \"path\": " + JsonString(r->Path) +
           ", \"unreadable_bytes\": " + std::to_string(r->UnreadableBytes) + "}";
  return std::string("{\"outcome\": \"failed\", \"reason\": ") + JsonString(FailureText(r->Failure)) +
         ", \"errno\": " + std::to_string(r->SystemCode) + ", \"error\": " +
         JsonString(r->SystemCode != 0 ? std::strerror(r->SystemCode) : "") + "}";
}

}  // namespace

// The result includes its quotes, so it goes into JSON as is; a zero date gives the bare null
// literal.
std::string IsoDateJson(const TXDateTime& t) {
  if (t.IsZero()) return "null";
  const TXDateTime::Civil c = t.ToCivil();
  char buf[40];
  std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                c.Second);
  return buf;
}

namespace {

// "whole" when the picture decoded, "damaged" when it did not, "unchecked"
// for files no decoder looks at.
const char* Condition(const TXDRFileItem& f) {
  // Validated is tested first, so a file carrying both flags counts as whole.
  if (f.Status.Contains(TXDRFileStatusValue::drThnValidated)) return "whole";
  if (f.Status.Contains(TXDRFileStatusValue::drThnError)) return "damaged";
  return "unchecked";
}

std::string StringArray(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + JsonString(s);
  return "[" + out + "]";
}

std::string RestoreJson(const TXDRRestoredFile* r) {
  if (r == nullptr) return "null";
  if (r->Restored()) {
    // restored_as is the part after the last slash: "/out/IMG_0001.JPG" gives "IMG_0001.JPG", and
    // a path without a slash is used whole.
    const size_t slash = r->Path.rfind('/');
    return "{\"outcome\": \"restored\", \"path\": " + JsonString(r->Path) +
           ", \"restored_as\": " + JsonString(slash == std::string::npos ? r->Path : r->Path.substr(slash + 1)) +
           ", \"unreadable_bytes\": " + std::to_string(r->UnreadableBytes) + "}";
  }
  return OutcomeJson(r);
}

}  // namespace

std::string ReportJson(const TXRunFacts& run, const TXDRFileCollection& files, const TXDRRestoreReport* report) {
  // PartitionJson and ErrorJson are inserted unquoted, so they must already be valid JSON. A
  // SourceSize of 0 and a Partition of 0 both become null.
  std::string out = "{\n  \"version\": 1,\n  \"program\": {\"name\": \"recoverer-cli\", \"version\": " +
                    JsonString(run.ProgramVersion) + "},\n  \"command_line\": " + StringArray(run.CommandLine) +
                    ",\n  \"source\": {\"path\": " + JsonString(run.Source) + ", \"kind\": " +
                    (run.Device ? "\"block device\"" : "\"image file\"") + ", \"size\": " +
                    (run.SourceSize > 0 ? std::to_string(run.SourceSize) : "null") + ", \"file_system\": " +
                    (run.FileSystem.empty() ? "null" : JsonString(run.FileSystem)) +
                    ", \"partitions\": " + run.PartitionJson + ", \"partition\": " +
                    (run.Partition != 0 ? std::to_string(run.Partition) : "null") + "},\n  \"started\": " +
                    IsoDateJson(run.Started) + ",\n  \"ended\": " + IsoDateJson(run.Ended) +
                    ",\n  \"selection\": " + StringArray(run.Selection) + ",\n  \"cancelled\": " +
                    (run.Cancelled ? "true" : "false") + ",\n  \"error\": " + run.ErrorJson + ",\n  \"files\": [";
  for (size_t i = 0; i < files.Count(); ++i) {
    const TXDRFileItem& f = files[i];
    std::string extents;
    // Each extent becomes a [start, length] pair, in the order Extents holds them.
    for (const TXBlock& b : f.Extents)
      extents += (extents.empty() ? "[" : ", [") + std::to_string(b.Start) + ", " + std::to_string(b.Length) + "]";
    const bool picture = f.HasPictureSize();
    out += (i == 0 ? "\n    {" : ",\n    {");
    // A carved file has no folder; "" is a file system's root.
    const std::string folder = std::strcmp(Origin(f), "carved") == 0 ? "null" : JsonString(f.Folder);
    // Size and offset are null for a file without extents; the offset is the start of its first
    // extent.
    out += "\"name\": " + JsonString(f.Name) + ", \"folder\": " + folder + ", \"extension\": " + JsonString(f.Extension) +
           ", \"origin\": \"" + Origin(f) + "\", \"condition\": \"" + Condition(f) + "\", \"status\": [" +
           StatusNames(f.Status) + "], \"size\": " + (f.Extents.Empty() ? "null" : std::to_string(f.Size())) +
           ", \"offset\": " + (f.Extents.Empty() ? "null" : std::to_string(f.Extents[0].Start)) +
           ", \"extents\": [" + extents + "], \"width\": " +
           (picture ? std::to_string(f.PictureSize.Width) : "null") +
           ", \"height\": " + (picture ? std::to_string(f.PictureSize.Height) : "null") +
           ", \"created\": " + IsoDateJson(f.Created) + ", \"modified\": " + IsoDateJson(f.Modified);
    // The restore entry is looked up by the file's position in files.
    if (report != nullptr) out += ", \"restore\": " + RestoreJson(report->Find(i));
    out += "}";
  }
  // With no files, the array closes on the same line as its "[".
  return out + (files.Count() ? "\n  ]\n}\n" : "]\n}\n");
}
