// A second process for the application-service tests: holds a lock or runs a message
// window until asked to end, reporting on stdout.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app/msg_window.h"
#include "platform/app_services.h"
#include "platform/single_instance.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Waits until stdin closes (the test ends us that way) or we are killed.
int WaitForStdinEnd() {
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  return 0;
}

int HoldLock(const char* folder, const char* name) {
  TXFlockInstanceLocks locks(folder);
  auto lock = locks.Claim(name);
  if (!lock) {
    Say("refused");
    return 3;
  }
  Say("ready");
  return WaitForStdinEnd();
}

int RunWindow(int argc, const char* const* argv) {
  const std::string title = argv[2];
  const bool busy = argc > 3 && std::strcmp(argv[3], "busy") == 0;
  TXPlainMainLoop loop;
  TXPlatformApp app(loop, argc, argv);
  app.App().SetTitle(title);
  if (!app.App().CheckSingleInstance(title)) {
    Say("second");
    return 4;
  }
  auto window = Make<TXMsgWindow>();
  window->OnTerminate = [&] {
    Say("terminate");
    loop.PostQuit(7);
  };
  window->OnOpen = [](int32_t value) { Say("open " + std::to_string(value)); };
  window->OnWMCopyData = [](int64_t sender, const std::string& text, uint64_t code) {
    Say("copy " + text + " " + std::to_string(code) + " " + std::to_string(sender));
  };
  if (!window->IsListening()) {
    Say("deaf");
    return 5;
  }
  Say("ready");
  if (busy) return WaitForStdinEnd();  // the main thread never drains its queue
  const int code = loop.Run();
  window.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "lock") == 0) return HoldLock(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "window") == 0) return RunWindow(argc, argv);
  std::fprintf(stderr, "usage: app_service_helper lock FOLDER NAME | window TITLE [busy]\n");
  return 2;
}
