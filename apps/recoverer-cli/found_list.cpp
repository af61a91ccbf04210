#include "apps/recoverer-cli/found_list.h"

#include <string>

#include "apps/recoverer-cli/json_text.h"

namespace {

std::string DateText(const TXDateTime& t) {
  if (t.IsZero()) return {};
  const TXDateTime::Civil c = t.ToCivil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                c.Second);
  return buf;
}

// "live", "deleted" or "carved", the way the file was found.
const char* Origin(const TXDRFileItem& f) {
  if (f.Status.Contains(TXDRFileStatusValue::drEntry)) return "live";
  if (f.Status.IsDeletedEntry()) return "deleted";
  return "carved";
}

std::string StatusNames(const TXDRFileStatusSet& status) {
  // "[a,b]" -> "\"a\", \"b\""
  std::string text = status.ToText(), out;
  text = text.substr(1, text.size() - 2);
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
  std::fprintf(out, "%-24s %-8s %12s %11s  %-19s  %-19s\n", "NAME", "STATUS", "SIZE", "PICTURE", "CREATED",
               "MODIFIED");
  for (const auto& f : files) {
    char picture[24] = "-";
    if (f->HasPictureSize()) std::snprintf(picture, sizeof picture, "%dx%d", f->PictureSize.Width, f->PictureSize.Height);
    const std::string created = DateText(f->Created), modified = DateText(f->Modified);
    std::fprintf(out, "%-24s %-8s %12lld %11s  %-19s  %-19s\n", f->Name.c_str(), Origin(*f),
                 static_cast<long long>(f->Size()), picture, created.empty() ? "-" : created.c_str(),
                 modified.empty() ? "-" : modified.c_str());
  }
}

void PrintFileJson(std::FILE* out, const TXDRFileCollection& files) {
  std::fprintf(out, "[");
  bool first = true;
  for (const auto& f : files) {
    std::string extents;
    for (const TXBlock& b : f->Extents)
      extents += (extents.empty() ? "[" : ", [") + std::to_string(b.Start) + ", " + std::to_string(b.Length) + "]";
    auto date = [](const TXDateTime& t) {
      const std::string text = DateText(t);
      return text.empty() ? std::string("null") : JsonString(text);
    };
    std::fprintf(out,
                 "%s\n  {\"name\": %s, \"extension\": %s, \"status\": [%s], \"size\": %lld, \"extents\": [%s], "
                 "\"width\": %d, \"height\": %d, \"created\": %s, \"modified\": %s}",
                 first ? "" : ",", JsonString(f->Name).c_str(), JsonString(f->Extension).c_str(),
                 StatusNames(f->Status).c_str(), static_cast<long long>(f->Size()), extents.c_str(),
                 f->PictureSize.Width, f->PictureSize.Height, date(f->Created).c_str(), date(f->Modified).c_str());
    first = false;
  }
  std::fprintf(out, "\n]\n");
}
