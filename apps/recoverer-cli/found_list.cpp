#include "apps/recoverer-cli/found_list.h"

#include <cstring>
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
  if (r == nullptr) return "null";
  if (r->Restored())
    return "{\"outcome\": \"restored\", \"path\": " + JsonString(r->Path) +
           ", \"unreadable_bytes\": " + std::to_string(r->UnreadableBytes) + "}";
  return std::string("{\"outcome\": \"failed\", \"reason\": ") + JsonString(FailureText(r->Failure)) +
         ", \"errno\": " + std::to_string(r->SystemCode) + ", \"error\": " +
         JsonString(r->SystemCode != 0 ? std::strerror(r->SystemCode) : "") + "}";
}

}  // namespace

std::string FileJson(const TXDRFileCollection& files, const TXDRRestoreReport* report) {
  std::string out = "[";
  for (size_t i = 0; i < files.Count(); ++i) {
    const TXDRFileItem& f = files[i];
    std::string extents;
    for (const TXBlock& b : f.Extents)
      extents += (extents.empty() ? "[" : ", [") + std::to_string(b.Start) + ", " + std::to_string(b.Length) + "]";
    auto date = [](const TXDateTime& t) {
      const std::string text = DateText(t);
      return text.empty() ? std::string("null") : JsonString(text);
    };
    out += (i == 0 ? "\n  {" : ",\n  {");
    out += "\"name\": " + JsonString(f.Name) + ", \"extension\": " + JsonString(f.Extension) + ", \"status\": [" +
           StatusNames(f.Status) + "], \"size\": " + std::to_string(f.Size()) + ", \"extents\": [" + extents +
           "], \"width\": " + std::to_string(f.PictureSize.Width) +
           ", \"height\": " + std::to_string(f.PictureSize.Height) + ", \"created\": " + date(f.Created) +
           ", \"modified\": " + date(f.Modified);
    if (report != nullptr) out += ", \"restore\": " + OutcomeJson(report->Find(i));
    out += "}";
  }
  return out + "\n]\n";
}
