/*
 * Builds the permission advice from the disk service's last answer: an empty reason means it was
 * not consulted, EACCES means it refused, and anything else means it was unreachable.
 */
#include "apps/recoverer-cli/device_access.h"

#include <cerrno>

#include "platform/device_access.h"

std::string DeviceAccessAdvice() {
  const TXUDisksAnswer last = LastUDisksAnswer();
  std::string why;
  if (last.Reason.empty())
    why = "you are not allowed to read this drive";
  else if (last.Error == EACCES)
    why = "you are not allowed to read this drive, and the disk service (UDisks2) did not grant access (" +
          last.Reason + ")";
  else
    why = "you are not allowed to read this drive, and the disk service (UDisks2) is not available (" +
          last.Reason + ")";
  return why + ". Run recoverer-cli as a member of the \"disk\" group, or start it with pkexec";
}
