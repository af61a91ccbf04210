// The mount table: which mounted file system holds a path, and from what source.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct TXMountEntry {
  dev_t Device = 0;            // st_dev of the files on it (a FUSE mount has its own)
  std::string Root;            // the folder of the file system that is mounted
  std::string MountPoint;
  std::string FileSystemType;  // "ext4", "fuseblk", ...
  std::string Source;          // "/dev/sdb1", or whatever a pseudo or FUSE file system names
};

// The entries of /proc/self/mountinfo text, escapes ("\040") decoded; lines
// that do not parse are left out.
std::vector<TXMountEntry> ParseMountInfo(const std::string& text);
// This process's mount table; empty when it cannot be read.
std::vector<TXMountEntry> ReadMountTable();

// The mount holding `path`, found from its nearest existing folder (the path
// itself need not exist yet); nullopt when nothing matches.
std::optional<TXMountEntry> FindMount(const std::string& path, const std::vector<TXMountEntry>& table);
std::optional<TXMountEntry> FindMount(const std::string& path);

// The block devices behind a mount: its source when that is a block device,
// and its device number when that names a block device.
std::vector<dev_t> BlockDevicesOf(const TXMountEntry& mount);
