#include "apps/recoverer-cli/device_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/block_device.h"
#include "platform/udisks_client.h"

namespace {

// The disk service's answers, one per drive: a drive is opened several times in one run
// (partition table, scan, restore checks), and the user is asked at most once for it.
// Answers are given on the engine's thread and told on the main one.
struct TXAnswers {
  std::mutex Lock;
  std::map<std::string, TXUDisksAnswer> ByPath;  // granted descriptors stay open until exit
  TXUDisksAnswer Last;
};

TXAnswers& Answers() {
  static TXAnswers answers;
  return answers;
}

int Ask(const std::string& path, int& error) {
  TXAnswers& answers = Answers();
  const std::lock_guard hold(answers.Lock);
  auto known = answers.ByPath.find(path);
  if (known == answers.ByPath.end()) known = answers.ByPath.emplace(path, UDisksOpenForBackup(path)).first;
  const TXUDisksAnswer& answer = known->second;
  answers.Last = answer;
  answers.Last.Fd = -1;
  if (answer.Fd < 0) {
    error = answer.Error;
    return -1;
  }
  // Each opener owns its own descriptor of the one the service handed out.
  const int fd = ::fcntl(answer.Fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) error = errno;
  return fd;
}

}  // namespace

void InstallDeviceAccess() { SetDeviceOpenFallback(&Ask); }

std::string DeviceAccessAdvice() {
  TXUDisksAnswer last;
  {
    const std::lock_guard hold(Answers().Lock);
    last = Answers().Last;
  }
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
