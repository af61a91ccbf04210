// File operations that never follow a symbolic link at the name they act on: folder walks
// by descriptor (openat with O_NOFOLLOW), removal, and writes that replace an entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/object/date_time.h"

// An open descriptor, closed when freed.
class TXFd {
 public:
  TXFd() = default;
  explicit TXFd(int fd) : Fd_(fd) {}
  TXFd(TXFd&& o) noexcept : Fd_(o.Release()) {}
  TXFd& operator=(TXFd&& o) noexcept;
  TXFd(const TXFd&) = delete;
  TXFd& operator=(const TXFd&) = delete;
  ~TXFd();

  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  int Release() {
    const int fd = Fd_;
    Fd_ = -1;
    return fd;
  }

 private:
  int Fd_ = -1;
};

// What a name in a folder is, looked at without following links.
enum class TXEntryType { etMissing, etFile, etFolder, etLink, etOther };

struct TXFolderEntry {
  std::string Name;
  TXEntryType Type = TXEntryType::etOther;
};

// The folder part ("/a/b") and the name part ("c") of "/a/b/c"; the folder of "/c" is "/".
std::pair<std::string, std::string> SplitPathName(const std::string& path);

// Opens a folder to work in; fails (ELOOP/ENOTDIR) when the last component is a link or not
// a folder. Earlier components are resolved as usual.
TXFd OpenFolder(const std::string& path, int& error);
// Opens a folder, following a final link like any other path.
TXFd OpenFolderFollowing(const std::string& path, int& error);
// Opens the sub-folder `name` of an open folder; never through a link.
TXFd OpenSubFolder(int folder, const std::string& name, int& error);
// The folder's entries except "." and "..", typed without following links; at most
// `limit` of them.
std::vector<TXFolderEntry> ListFolder(int folder, size_t limit = 1u << 20);
// The identity (device, inode) of an open descriptor.
std::optional<std::pair<uint64_t, uint64_t>> FileIdentity(int fd);

// The type of `name` in an open folder, or of a path, without following a final link.
TXEntryType EntryTypeAt(int folder, const std::string& name);
TXEntryType PathEntryType(const std::string& path);
// The modification time of a regular file `name` (not through a link); zero when unknown.
TXDateTime ModificationTimeAt(int folder, const std::string& name);

// Removes the entry `name` (a file or a link itself, never a folder); a missing entry is
// success.
bool RemoveEntryAt(int folder, const std::string& name, int& error);
// Removes an empty folder; a link or a non-empty folder fails.
bool RemoveEmptyFolder(const std::string& path, int& error);
// Creates the folder with its missing parents.
bool MakeFolders(const std::string& path, int& error);
// Writes `bytes` as `name` through a temporary file renamed over it, so an entry already
// there (a link included) is replaced, never written through. Sets the modification time
// when `modified` is non-zero.
bool WriteFileAt(int folder, const std::string& name, std::span<const uint8_t> bytes,
                 TXDateTime modified, int& error);
// Copies the regular file `from` (never through a link) to `to` the same way.
bool CopyFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                int& error);
// Moves an entry, replacing what is at the target name.
bool RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to, int& error);
// Reads a regular file (not through a link) of at most `limit` bytes.
std::optional<std::string> ReadFileNoFollow(const std::string& path, int& error,
                                            size_t limit = 16u << 20);
