#include "apps/recoverer-cli/source_kind.h"

#include <sys/stat.h>

#include <cstdio>

bool IsBlockDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

bool CheckSourceKind(const std::string& source) {
  struct stat st {};
  // A missing source is left to the open, which names its error.
  if (::stat(source.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return true;
  std::fprintf(stderr, "recoverer-cli: %s is neither a card image file nor a block device\n", source.c_str());
  return false;
}
