// Starting a program and waiting for it.
#include "platform/process_spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

// Only an absolute program path is started, since posix_spawn does not search PATH; anything else
// fails with ENOENT before any spawning.
TXSpawnResult SpawnAndWait(const std::vector<std::string>& argv, const std::string& folder,
                           const std::function<void()>& pump) {
  TXSpawnResult result;
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    result.Error = ENOENT;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of folder happens only in the child, so the caller's working folder is left
  // untouched.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.Error = rc;
    return result;
  }
  result.Started = true;
  for (;;) {
    int status = 0;
    // With a pump, the process is polled without blocking, and pump runs about every 20 ms until
    // the child ends; without one, waitpid blocks.
    const pid_t done = ::waitpid(pid, &status, pump ? WNOHANG : 0);
    if (done == pid) {
      // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
      result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
    // Any waitpid error other than EINTR returns with Started true and ExitStatus left at its
    // default.
    if (done < 0 && errno != EINTR) return result;
    if (done == 0) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// Splits on spaces and tabs outside quotes. For example `a "b c" d""e` gives a, "b c" and de, and
// `""` alone gives one empty argument.
std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      // A backslash-quote is a literal quote inside or outside quotes, and a doubled quote inside
      // quotes is one literal quote.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        arg += '"';
        ++i;
      } else if (c == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        arg += c;
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}
