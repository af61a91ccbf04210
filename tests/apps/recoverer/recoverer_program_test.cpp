// The recoverer program as a user starts it: one copy at a time, closed by another
// process's terminate request, its settings saved on the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/app/msg_protocol.h"
#include "platform/msg_socket.h"
#include "platform/registry_store.h"
#include "platform/single_instance.h"
#include "recovery/engine/lyx_ini.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Runs the built program with no arguments. If exec fails, the child exits with 127, which the
// parent then sees as a quick non-zero end.
pid_t Start() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(RECOVERER, RECOVERER, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The exit status once the process ended within `limit`; nothing while it still runs.
std::optional<int> WaitEnd(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    // Polls without blocking, once every 20 ms. An exit gives its code, and a signal gives 128
    // plus its number, so SIGKILL (9) reads as 137. The do-while polls at least once, so a 0 ms
    // limit still checks.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the deadline, so a condition already true on entry returns at
  // once. Otherwise it is retried every 50 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(RecovererProgram, OneCopyRunsAndATerminateRequestClosesItWithItsSettingsSaved) {
  TempDir dir;
  const std::string runtime = dir / "run";
  ::mkdir(runtime.c_str(), 0700);
  // The children inherit these; the probes below use them too.
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const pid_t first = Start();
  TXFlockInstanceLocks locks;
  // The first copy counts as running once its single-instance lock is held. Startup may take up to
  // 30 s.
  ASSERT_TRUE(Eventually([&] { return locks.IsHeld("Local\\Brindle Marisol"); }, 30s)) << "the first copy runs";

  const pid_t second = Start();
  const std::optional<int> secondEnd = WaitEnd(second, 20s);
  ASSERT_TRUE(secondEnd.has_value()) << "a second copy ends at once";
  EXPECT_EQ(*secondEnd, 0);
  // The 0 ms limit still polls once, so this confirms the first copy has not exited.
  EXPECT_FALSE(WaitEnd(first, 0ms).has_value()) << "the first copy goes on";

  TXWindowMessage terminate;
  terminate.Msg = RegisterWindowMessage(kActivateApplicationMessage);
  // This message, with this WParam, is what the test sends as its terminate request.
  terminate.WParam = 2;
  TXSendTarget target;
  target.WindowClass = kMsgWindowClass;
  target.Title = "Brindle Marisol";
  EXPECT_TRUE(Eventually(
      [&] { return SendWindowMessage(target, terminate, TXSendMode::smSendTimeout, 2000).Delivered > 0; }, 30s));
  const std::optional<int> firstEnd = WaitEnd(first, 30s);
  // Kills a copy that ignored the request, so no stray process outlives the test.
  if (!firstEnd) ::kill(first, SIGKILL);
  ASSERT_TRUE(firstEnd.has_value()) << "the terminate request closes the first copy";
  EXPECT_EQ(*firstEnd, 0);

  TXRegistryOpenResult opened;
  // With Create false, a store only opens if one already exists, so its presence shows the exiting
  // program wrote it.
  auto store = TXRegistryStore::Open(TXRegistryHive::rhCurrentUser, {.Create = false}, opened);
  ASSERT_NE(store, nullptr) << "the settings were saved";
  EXPECT_TRUE(store->KeyExists(kLyxIniKey));
  auto ini = Make<TXLyxIni>();
  EXPECT_TRUE(ini->LoadFromRegistry(*store, kLyxIniKey));
}

}  // namespace
