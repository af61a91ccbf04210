/*
 * Creates output files so that a failure leaves no partial file behind. CreateNew opens the exact
 * name exclusively. Replace writes to a uniquely named temporary file beside the target, while an
 * existing pipe or character device is written directly. Callers write through the inherited
 * TXFileStream and then call Commit, which checks for write errors, closes with a checked close
 * and renames the temporary file over the target. Each failure puts errCreateFile, the errno and
 * the path in the caller's error record. An uncommitted object removes the file it created when it
 * is destroyed.
 */
#include "core/streams/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "core/streams/error_record.h"

namespace {

std::unique_ptr<TXOutputFile> Failed(const std::string& path, int error) {
  SetError(errCreateFile, error, path);
  return nullptr;
}

// A hidden name beside `path` that nothing has yet.
std::string TemporaryName(const std::string& path) {
  // The process id, a shared counter and a per-thread random number make name clashes unlikely;
  // "out/a.txt" becomes "out/.a.txt.<pid>-<n>-<r>.tmp".
  static std::atomic<uint32_t> counter{0};
  static thread_local std::minstd_rand random(std::random_device{}());
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000) + ".tmp";
}

int OpenNew(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

// Created_ is false for pipes and devices, so Discard never unlinks them.
TXOutputFile::TXOutputFile(int fd, std::string openedPath, std::string target, bool sequential,
                           bool rename)
    : TXFileStream(fd, std::move(openedPath), sequential),
      Target_(std::move(target)),
      Rename_(rename),
      Created_(!sequential) {}

std::unique_ptr<TXOutputFile> TXOutputFile::Create(const std::string& path, TXOutputMode mode) {
  if (path.empty()) return Failed(path, ENOENT);
  if (mode == TXOutputMode::CreateNew) {
    const int fd = OpenNew(path);
    if (fd < 0) return Failed(path, errno);
    // Held exclusively while it is written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return std::unique_ptr<TXOutputFile>(new TXOutputFile(fd, path, path, false, false));
  }
  struct stat st {};
  // A missing target falls through to the temporary-file path.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Failed(path, EISDIR);
    if (S_ISBLK(st.st_mode)) return Failed(path, EEXIST);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // A pipe without a reader fails at once (ENXIO) instead of waiting for one.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return Failed(path, errno);
      struct stat opened {};
      // The type is checked again on the opened descriptor, because the path may have changed
      // since stat.
      if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        ::close(fd);
        return Failed(path, EEXIST);
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return std::unique_ptr<TXOutputFile>(new TXOutputFile(fd, path, path, true, false));
    }
  }
  // Only a name clash is retried, up to 100 times; any other errno fails at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(path);
    const int fd = OpenNew(temporary);
    if (fd >= 0) return std::unique_ptr<TXOutputFile>(new TXOutputFile(fd, temporary, path, false, true));
    if (errno != EEXIST) return Failed(path, errno);
  }
  return Failed(path, EEXIST);
}

TXOutputFile::~TXOutputFile() {
  if (!Committed_) Discard();
}

void TXOutputFile::Discard() {
  CloseDescriptor();
  // Path() is the opened name: the temporary file for Replace, the target itself for CreateNew.
  if (Created_) ::unlink(Path().c_str());
  Created_ = false;
}

bool TXOutputFile::Fail(int error) {
  Error_ = error;
  Discard();
  SetError(errCreateFile, error, Target_);
  return false;
}

bool TXOutputFile::Commit() {
  // A repeated Commit returns the earlier outcome without doing more.
  if (Committed_) return Error_ == 0;
  // Checked before closing, so a file with a failed write is never renamed into place.
  if (LastError() != 0) return Fail(LastError());
  if (const int error = CloseDescriptor(); error != 0) return Fail(error);
  if (Rename_ && ::rename(Path().c_str(), Target_.c_str()) != 0) return Fail(errno);
  Committed_ = true;
  return true;
}

bool WriteOutputFile(const std::string& path, TXOutputMode mode, const std::string& text) {
  std::unique_ptr<TXOutputFile> file = TXOutputFile::Create(path, mode);
  if (!file) return false;
  if (!file->WriteExact(text.data(), static_cast<int64_t>(text.size()))) {
    file->Commit();  // records the write's errno and removes the file
    return false;
  }
  return file->Commit();
}
