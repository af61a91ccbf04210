#include "platform/device_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/block_device.h"

namespace {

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

void InstallUDisksDeviceAccess() { SetDeviceOpenFallback(&Ask); }

TXUDisksAnswer LastUDisksAnswer() {
  const std::lock_guard hold(Answers().Lock);
  return Answers().Last;
}
