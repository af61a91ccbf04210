/*
 * Restores selected found files into a folder by copying each file's extents from the source
 * stream into a newly created file. RestoreFiles walks the collection and calls RestoreOne for
 * each selected file; RestoreOne picks the target folder through TXRestoreFolders and a free name
 * through TXFreeNames, then SaveExtentsToNewFile creates the file and copies it with CopyExtents.
 * CopyExtents reads in pieces that stay inside one buffer window, so ReadPiece can count the bytes
 * that came out as zeros. Each file's outcome goes into the report, and a file's own failure does
 * not replace the error record the restore had before it.
 */
#include "recovery/engine/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/engine/progress_intf.h"
#include "core/engine/terminating.h"
#include "core/streams/error_record.h"
#include "core/streams/output_file.h"
#include "platform/block_medium.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/disk/byte_access.h"
#include "recovery/engine/safe_name.h"

namespace fs = std::filesystem;

namespace {

// 0 when nothing is at `path`, else the errno of looking (EEXIST when taken).
int LookAt(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling or planted symbolic link still counts as taken.
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  // Only ENOENT means free; any other errno (no permission, say) is returned, so the caller ends
  // its search rather than treating the name as free.
  return errno == ENOENT ? 0 : errno;
}

// Reads `count` bytes at `offset`, zeros for what cannot be read; the number of
// bytes that came out as zeros. Only a fatal read error (a lost card) raises.
int64_t ReadPiece(TXStream& source, int64_t offset, uint8_t* buffer, int64_t count) {
  // A false return is taken as the range lying past the end of the source: the whole piece becomes
  // zeros and all of it counts as unreadable.
  if (!ReadBytesAt(source, offset, buffer, count)) {
    std::fill(buffer, buffer + count, 0);
    return count;  // beyond the end of the source
  }
  // Bytes past the source's end in a successful read count as zeros: with size 1000, offset 900
  // and count 200, beyond is 100.
  const int64_t beyond = std::max<int64_t>(0, offset + count - source.GetSize());
  // Only a buffered stream knows which bytes of its window failed, and it is asked about the
  // in-range part only, so the tail is not counted twice.
  if (auto* buffered = dynamic_cast<TXCustomBufStream*>(&source))
    return beyond + buffered->UnreadableInWindow(offset, count - beyond);
  return beyond;
}

// Copies the extents in pieces that never cross a window, so each piece's
// unreadable bytes can be counted. False when the target cannot be written.
bool CopyExtents(const TXBlocks& extents, TXStream& source, TXStream& target, int64_t& unreadable) {
  auto* buffered = dynamic_cast<TXCustomBufStream*>(&source);
  // Pieces are aligned to the buffer window so that each one fits a single window; other streams
  // are split the same way by kDefaultWindowSize.
  const int64_t window = buffered != nullptr ? buffered->BufferSize() : kDefaultWindowSize;
  std::vector<uint8_t> chunk(static_cast<size_t>(window));
  for (const TXBlock& b : extents) {
    for (int64_t done = 0; done < b.Length;) {
      const int64_t at = b.Start + done;
      // Each piece stops at the next window boundary: with a window of 4096, at = 4000 and 500
      // bytes left, n = min(500, 96) = 96, and the next piece starts at 4096.
      const int64_t n = std::min(b.Length - done, window - at % window);
      unreadable += ReadPiece(source, at, chunk.data(), n);
      // A target write failure ends the copy with false; the unreadable count gathered so far
      // stays in `unreadable`.
      if (!target.WriteExact(chunk.data(), n)) return false;
      done += n;
    }
  }
  return true;
}

// The error record as it was before a file's own failure, which must not
// become the restore's result.
class TXKeepErrorRecord {
 public:
  // The record is captured at construction, before anything the file does can change it.
  TXKeepErrorRecord() : Saved_(GetError()) {}
  void Restore() const {
    // Whatever the file's failure set is cleared, and the earlier error is put back only when
    // there was one (a non-zero code).
    ClearError();
    if (Saved_.Code != 0) SetError(Saved_.Code, Saved_.SystemCode, Saved_.Text);
  }

 private:
  TXErrorData Saved_;
};

}  // namespace

std::string TXFreeNames::Next(const std::string& path, int& error) {
  // The plain path is tried first and returned as it is when free; that case never enters Next_.
  error = LookAt(path);
  if (error == 0) return path;
  if (error != EEXIST) return {};
  // "name.ext" -> "name1.ext", "name2.ext", ...
  const fs::path p(path);
  const std::string name = p.filename().string();
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  // The extension starts at the last dot, so "a.tar.gz" becomes "a.tar1.gz", ".bashrc" becomes
  // "1.bashrc", and a name with no dot gets its number at the end.
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
  // The counter is keyed by the full requested path and starts at 1; it lasts across calls, so the
  // next search for the same path resumes after the last number handed out.
  int32_t& next = Next_.try_emplace(path, 1).first->second;
  // One search tries at most kMaxTries numbers and stops before the counter would overflow
  // INT32_MAX.
  for (int32_t tries = 0; tries < kMaxTries && next < INT32_MAX; ++tries, ++next) {
    const std::string candidate = folder + stem + std::to_string(next) + ext;
    error = LookAt(candidate);
    if (error == 0) {
      // The counter moves past the returned name, because the file may not exist yet when the next
      // call looks and the name must not be offered twice.
      ++next;
      return candidate;
    }
    if (error != EEXIST) return {};
  }
  // Out of tries, the result is reported as EEXIST, and `next` keeps the number where the search
  // stopped.
  error = EEXIST;
  return {};
}

std::string UniqueFileName(const std::string& path) {
  const fs::path p(path);
  std::error_code ec;
  // Failure to make the folder is ignored here; lstat then reports the name as missing, so the
  // problem only shows when the file is created.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  int error = 0;
  // A fresh TXFreeNames is used, so numbering starts at 1 on each call and nothing is remembered
  // between calls.
  return TXFreeNames().Next(path, error);
}

TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName,
                                  TXDRRestoredFile& outcome) {
  // The count starts at 0 on every call, and CopyExtents adds to it.
  outcome.UnreadableBytes = 0;
  std::unique_ptr<TXOutputFile> file = TXOutputFile::Create(fileName, TXOutputMode::CreateNew);
  if (!file) {
    outcome.SystemCode = GetError().SystemCode;
    // A taken name is not a failure of its own: srTaken lets the caller move on to the next name,
    // and any other creation error is rfCreate.
    if (outcome.SystemCode == EEXIST) return TXSaveResult::srTaken;
    outcome.Failure = TXRestoreFailure::rfCreate;
    return TXSaveResult::srFailed;
  }
  // A lost card raises out of the copy; the file's destructor removes it.
  if (CopyExtents(extents, source, *file, outcome.UnreadableBytes) && file->Commit()) {
    outcome.Path = fileName;
    return TXSaveResult::srSaved;
  }
  file->Commit();  // records why, and removes the file
  outcome.Failure = TXRestoreFailure::rfWrite;
  // The errno comes from the file object, not from the global error record.
  outcome.SystemCode = file->Error();
  return TXSaveResult::srFailed;
}

// For callers that do not need the outcome: a local one is filled and then dropped.
TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName) {
  TXDRRestoredFile outcome;
  return SaveExtentsToNewFile(extents, source, fileName, outcome);
}

namespace {

TXDRRestoredFile RestoreOne(const std::string& root, const TXDRFileItem& file, size_t index, TXStream& stream,
                            TXFreeNames& names, TXRestoreFolders* folders) {
  TXDRRestoredFile outcome;
  outcome.Index = index;
  // An empty name is refused before anything is touched, so the error record needs no saving on
  // this path.
  if (file.Name.empty()) {
    outcome.Failure = TXRestoreFailure::rfBadName;
    outcome.SystemCode = EINVAL;
    return outcome;
  }
  // Saved before the folder search or the file creation can set an error, and put back on each
  // failure path.
  const TXKeepErrorRecord record;
  int folderError = 0;
  // With the flat layout `folders` is null, and every file goes straight into root.
  const std::string folder = folders != nullptr ? folders->For(file.Folder, folderError) : root;
  if (folder.empty()) {
    outcome.Failure = TXRestoreFailure::rfCreate;
    outcome.SystemCode = folderError;
    record.Restore();
    return outcome;
  }
  const std::string name = SafeName(file.Name);
  // A name taken between the search and the creation (a link planted there,
  // say) sends the file on to the next free name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int error = 0;
    const std::string target = names.Next(folder + name, error);
    if (target.empty()) {
      outcome.Failure = TXRestoreFailure::rfNoFreeName;
      outcome.SystemCode = error;
      break;
    }
    // The outcome is rebuilt for each attempt, so an earlier attempt's failure or counts do not
    // carry over.
    outcome = TXDRRestoredFile{};
    outcome.Index = index;
    // Only srTaken loops again; srSaved and srFailed end the attempts with the outcome as
    // SaveExtentsToNewFile left it.
    if (SaveExtentsToNewFile(file.Extents, stream, target, outcome) != TXSaveResult::srTaken) break;
    // Set in case this was the last attempt: 100 taken names in a row end as rfNoFreeName.
    outcome.Failure = TXRestoreFailure::rfNoFreeName;
  }
  // Only a failed file puts back the saved record; a restored file leaves the record as the copy
  // left it.
  if (!outcome.Restored()) record.Restore();
  return outcome;
}

}  // namespace

void RestoreFiles(const std::string& folder, const TXDRFileCollection& files, TXStream& stream,
                  IXWorker* worker, TXDRRestoreReport& report, TXRestoreLayout layout) {
  report.Clear();
  // Selected counts every file asked for, even when a stop ends the loop early, so Files.size()
  // can be smaller.
  for (const auto& f : files) report.Selected += f->Selected ? 1 : 0;
  std::error_code ec;
  // An error here is ignored; a folder that cannot be made shows up in each file's outcome
  // instead.
  fs::create_directories(folder, ec);
  IXProgress* progress = worker ? worker->GetProgress() : nullptr;
  TXFreeNames names;
  // root ends with "/" unless folder is empty; an empty folder gives an empty root, so names are
  // relative to the working directory.
  const std::string root = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // One TXFreeNames and one TXRestoreFolders serve the whole run, so numbering and made folders
  // carry over from file to file.
  TXRestoreFolders folders(root);
  TXRestoreFolders* structure = layout == TXRestoreLayout::rlFolders ? &folders : nullptr;
  const size_t count = files.Count();
  for (size_t i = 0; i < count; ++i) {
    // A stop is checked before each file; the file in progress is finished, not cut off.
    if (ShouldStop(worker)) break;
    if (files[i].Selected) report.Files.push_back(RestoreOne(root, files[i], i, stream, names, structure));
    // Progress counts every file, selected or not: with 4 files it reads lround(500.0) = 500 after
    // the second one.
    if (progress) progress->SetPermille(static_cast<uint16_t>(std::lround(1000.0 * static_cast<double>(i + 1) / static_cast<double>(count))));
  }
  // An empty collection never enters the loop, so progress is marked complete here.
  if (count == 0 && progress) progress->SetPermille(1000);
}

std::string TXRestoreFolders::For(const std::string& folder, int& error) {
  const std::string safe = SafeFolder(folder);
  // An empty safe path (the root, or only "." and ".." parts) maps to the root itself.
  if (safe.empty()) return Root_;
  // Each safe path is resolved once per run, so later files reuse the same, possibly renumbered,
  // folder.
  if (const auto it = Made_.find(safe); it != Made_.end()) return it->second;
  const size_t slash = safe.rfind('/');
  // The parent is resolved first, recursively: for "DCIM/100", DCIM is made or found before 100,
  // and a renumbered parent such as "DCIM1/" carries into the child.
  const std::string parent = slash == std::string::npos ? Root_ : For(safe.substr(0, slash), error);
  if (parent.empty()) return {};
  const std::string leaf = slash == std::string::npos ? safe : safe.substr(slash + 1);
  constexpr int kTries = 1000;
  // n counts the names passed over and round counts every pass, so a name that is made and then
  // vanishes again cannot loop forever: at most 2000 rounds.
  for (int n = 0, round = 0; n < kTries && round < 2 * kTries; ++round) {
    const std::string path = parent + leaf + (n == 0 ? std::string() : std::to_string(n));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      // An existing directory, whether already there or just made, is used and cached with a
      // trailing "/".
      if (S_ISDIR(st.st_mode)) return Made_[safe] = path + "/";
      ++n;  // a file or a link: not ours to go into
      continue;
    }
    // Any lstat errno other than ENOENT, or a mkdir failure other than EEXIST, ends the search
    // with that errno.
    if (errno != ENOENT || (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)) {
      error = errno;
      return {};
    }
    // Made, or made by someone else meanwhile: look again.
  }
  // When the names or rounds run out, the result is EEXIST and nothing is cached.
  error = EEXIST;
  return {};
}

bool RestoreFolderOnSource(const std::string& folder, const std::string& driveName) {
  // An empty drive name means the source is an image file, so it is never refused.
  return !driveName.empty() && IsOnMediumOf(folder, driveName);
}

void TXDRRestoreFilesThread::Run() {
  OperationName = "Restore";
  Worker->SetName(OperationName);
  ClearError();
  // The report is cleared before the refusal check, so a refused restore shows an empty report
  // rather than the previous one.
  Data.RestoreReport.Clear();
  // Checked before the source is opened and before any folder is made.
  if (RestoreFolderOnSource(RestoreFolder, DriveName)) {
    SetError(errRestoreOnSource, 0, RestoreFolder);
    Worker->Finish(GetError());
    return;
  }
  try {
    // When OpenSource returns false, RestoreFiles is skipped and the run finishes with the error
    // record as it stands.
    if (OpenSource())
      RestoreFiles(RestoreFolder, *Data.Files, *Data.Source->GetStream(), Worker.get(), Data.RestoreReport, Layout);
  } catch (const EXError&) {
  } catch (...) {
    // An EXError ends the restore without being recorded again here; any other exception is
    // recorded as an unexpected failure.
    RecordUnexpectedFailure();
  }
  // While terminating, the end hook is removed and the run returns without reporting a result.
  if (IsTerminating()) {
    RemoveEndHook();
    return;
  }
  FinishWithErrorRecord();
}

size_t TXDRRestoreReport::RestoredCount() const {
  return static_cast<size_t>(std::count_if(Files.begin(), Files.end(), [](const TXDRRestoredFile& f) { return f.Restored(); }));
}

// Every entry in Files is either restored or failed; unselected files have no entry and are not
// counted.
size_t TXDRRestoreReport::FailedCount() const { return Files.size() - RestoredCount(); }

// Failed files are left out, even though they may have counted unreadable bytes before they
// failed.
size_t TXDRRestoreReport::WithUnreadableCount() const {
  return static_cast<size_t>(std::count_if(Files.begin(), Files.end(), [](const TXDRRestoredFile& f) {
    return f.Restored() && f.UnreadableBytes > 0;
  }));
}

const TXDRRestoredFile* TXDRRestoreReport::Find(size_t index) const {
  // The binary search relies on RestoreFiles pushing entries in increasing index order.
  const auto it = std::lower_bound(Files.begin(), Files.end(), index,
                                   [](const TXDRRestoredFile& f, size_t i) { return f.Index < i; });
  return it != Files.end() && it->Index == index ? &*it : nullptr;
}
