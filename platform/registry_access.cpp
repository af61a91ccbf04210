// Whether this user may change a registry hive.
#include "platform/registry_access.h"

#include <unistd.h>

#include <cerrno>

#include "platform/safe_files.h"

bool CanWriteRegistryHive(TXRegistryHive hive) {
  const std::string path = RegistryStorePath(hive);
  if (::access(path.c_str(), W_OK) == 0) return true;
  if (errno != ENOENT) return false;
  std::string folder = SplitPathName(path).first;
  // The nearest existing folder decides whether the store could be created.
  while (::access(folder.c_str(), F_OK) != 0 && folder != "/") folder = SplitPathName(folder).first;
  return ::access(folder.c_str(), W_OK) == 0;
}
