#include "recovery/engine/restore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/engine/progress_intf.h"
#include "core/engine/terminating.h"
#include "recovery/disk/byte_access.h"

namespace fs = std::filesystem;

namespace {

bool Taken(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Copies the extents piece by piece: what cannot be read (a bad area, bytes
// beyond the end of the source) is written as zeros; only a fatal read error
// (a lost card) raises. False when the target cannot be written.
bool CopyExtents(const TXBlocks& extents, TXStream& source, TXStream& target) {
  std::vector<uint8_t> chunk(1 << 18);
  for (const TXBlock& b : extents) {
    for (int64_t done = 0; done < b.Length;) {
      const int64_t n = std::min<int64_t>(b.Length - done, static_cast<int64_t>(chunk.size()));
      if (!ReadBytesAt(source, b.Start + done, chunk.data(), n))
        std::fill(chunk.begin(), chunk.begin() + n, 0);
      if (!target.WriteExact(chunk.data(), n)) return false;
      done += n;
    }
  }
  return true;
}

}  // namespace

std::string UniqueFileName(const std::string& path) {
  const fs::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  if (!Taken(p)) return path;
  // "name.ext" -> "name1.ext", "name2.ext", ...
  const std::string name = p.filename().string();
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int32_t i = 1; i < INT32_MAX; ++i) {
    const fs::path candidate = p.parent_path() / (stem + std::to_string(i) + ext);
    if (!Taken(candidate)) return candidate.string();
  }
  return {};
}

TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName) {
  if (fileName.empty()) return TXSaveResult::srFailed;
  int error = 0;
  std::unique_ptr<TXFileStream> file = TXFileStream::Open(fileName, TXFileAccess::CreateNew, error);
  if (!file) return error == EEXIST ? TXSaveResult::srTaken : TXSaveResult::srFailed;
  // A file that cannot be finished is removed rather than left partial under its name.
  auto discard = [&] {
    file.reset();
    std::error_code ec;
    fs::remove(fileName, ec);
  };
  try {
    if (CopyExtents(extents, source, *file)) return TXSaveResult::srSaved;
  } catch (...) {
    discard();
    throw;  // a lost card stops the restore
  }
  discard();
  return TXSaveResult::srFailed;
}

void RestoreFiles(const std::string& folder, const TXDRFileCollection& files, TXStream& stream,
                  IXWorker* worker) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  IXProgress* progress = worker ? worker->GetProgress() : nullptr;
  const size_t count = files.Count();
  for (size_t i = 0; i < count; ++i) {
    if (ShouldStop(worker)) break;
    const TXDRFileItem& file = files[i];
    // A name taken between the choice and the creation (a link planted there,
    // say) sends the file on to the next free name.
    for (int attempt = 0; file.Selected && attempt < 100; ++attempt)
      if (SaveExtentsToNewFile(file.Extents, stream, UniqueFileName(folder + file.Name)) != TXSaveResult::srTaken)
        break;
    if (progress) progress->SetPermille(static_cast<uint16_t>(std::lround(1000.0 * static_cast<double>(i + 1) / static_cast<double>(count))));
  }
  if (count == 0 && progress) progress->SetPermille(1000);
}

void TXDRRestoreFilesThread::Run() {
  OperationName = "Restore";
  Worker->SetName(OperationName);
  ClearError();
  try {
    if (OpenSource()) RestoreFiles(RestoreFolder, *Data.Files, *Data.Source->GetStream(), Worker.get());
  } catch (const EXError&) {
  } catch (...) {
    RecordUnexpectedFailure();
  }
  if (IsTerminating()) {
    RemoveEndHook();
    return;
  }
  FinishWithErrorRecord();
}
