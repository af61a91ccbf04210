/*
 * Sorts a SOURCE path by what stat reports. IsBlockDevice says only whether the path is a block
 * device. CheckSourceKind lets through a missing path, a block device or a non-empty regular file,
 * and refuses every other kind after printing one reason for it.
 */
#include "apps/recoverer-cli/source_kind.h"

#include <sys/stat.h>

#include <cstdio>

#include "apps/recoverer-cli/cli_errors.h"

bool IsBlockDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

bool CheckSourceKind(const std::string& source) {
  struct stat st {};
  // A missing source is left to the open, which names its error.
  if (::stat(source.c_str(), &st) != 0 || S_ISBLK(st.st_mode)) return true;
  if (S_ISREG(st.st_mode)) {
    // A regular file of size zero is refused because nothing can be recovered from it.
    if (st.st_size > 0) return true;
    PrintError("%s: the file is empty, not a card image", source.c_str());
  } else if (S_ISDIR(st.st_mode)) {
    PrintError("%s: a folder, not a card or card image file", source.c_str());
  } else if (S_ISCHR(st.st_mode)) {
    PrintError("%s: a character device, not a card; cards are block devices such as /dev/sdb", source.c_str());
  } else {
    PrintError("%s: neither a card image file nor a block device", source.c_str());
  }
  return false;
}
