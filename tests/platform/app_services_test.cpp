/*
 * Checks the Linux application services against helper processes started from the program at
 * APP_SERVICE_HELPER. It covers single-instance locks that end with their holder, the private
 * runtime folder, message windows reached over Unix sockets, XDG user folders and path macros.
 * Child runs one helper with pipes on its stdin and stdout; a test waits for the lines it prints,
 * then closes stdin to end it normally or kills it to act as a crash. For each test the fixture
 * points the runtime, home and config folders into a temporary folder and puts the four variables
 * back afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/app/core_app.h"
#include "core/app/macros.h"
#include "core/app/msg_protocol.h"
#include "core/app/tarn_app.h"
#include "platform/app_services.h"
#include "platform/msg_socket.h"
#include "platform/runtime_dir.h"
#include "platform/single_instance.h"
#include "platform/special_folders.h"
#include "platform/system_info.h"
#include "tests/fixtures/temp_dir.h"

// Passed to posix_spawn so each helper sees the fixture's XDG_* and HOME values and finds the same
// runtime folder.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The helper program as a child process with its stdin and stdout on pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the helper, and only the dup2 copies on 0 and 1 reach
    // it, since dup2 clears that flag. A failed pipe leaves Pid_ and both descriptors at -1.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    args.insert(args.begin(), APP_SERVICE_HELPER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&Pid_, APP_SERVICE_HELPER, &actions, nullptr, argv.data(), environ) != 0)
      Pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the helper's stdin and the read end of its stdout;
    // closing the other ends above lets reads see end of file once the helper exits.
    Stdin_ = in[1];
    Stdout_ = out[0];
  }
  // Kills and reaps any helper that Wait has not reaped, so a failed assertion never leaves one
  // running.
  ~Child() {
    if (Pid_ > 0) {
      ::kill(Pid_, SIGKILL);
      ::waitpid(Pid_, nullptr, 0);
    }
    if (Stdin_ >= 0) ::close(Stdin_);
    if (Stdout_ >= 0) ::close(Stdout_);
  }

  pid_t Pid() const { return Pid_; }

  // The next line the child prints, or nullopt after `ms` or at its end.
  std::optional<std::string> ReadLine(int ms = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      // Whole lines are taken from the front and the rest stays for the next call, e.g. buffered
      // "ready\nop" returns "ready" and keeps "op".
      if (auto nl = Buffer_.find('\n'); nl != std::string::npos) {
        std::string line = Buffer_.substr(0, nl);
        Buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{Stdout_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(Stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      Buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Closing stdin asks a waiting helper to end normally.
  void CloseStdin() {
    ::close(Stdin_);
    Stdin_ = -1;
  }
  void Kill() { ::kill(Pid_, SIGKILL); }

  // The exit code, −signal, or nullopt when it did not end within `ms`.
  std::optional<int> Wait(int ms = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      int status = 0;
      // Polled with WNOHANG every 2 ms until the deadline. A reaped child clears Pid_ so the
      // destructor skips it; SIGKILL comes back as -9, which still counts as a value for
      // ASSERT_TRUE(Wait()).
      const pid_t r = ::waitpid(Pid_, &status, WNOHANG);
      if (r == Pid_) {
        Pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      ::usleep(2000);
    }
    return std::nullopt;
  }

 private:
  pid_t Pid_ = -1;
  int Stdin_ = -1, Stdout_ = -1;
  std::string Buffer_;
};

// Points the user's folders at a temporary home for one test and restores them after.
class AppServicesTest : public ::testing::Test {
 protected:
  AppServicesTest() {
    // Each value is saved first, with nullopt standing for unset, so the destructor can unset a
    // variable rather than set it empty.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      Saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // The runtime and home folders exist before the variables below point at them. Config goes to
    // home/config, where a test writes user-dirs.dirs, and XDG_DATA_HOME is unset so XdgDataHome
    // falls back to $HOME/.local/share.
    fs::create_directories(Dir.Path() / "run");
    fs::create_directories(Dir.Path() / "home");
    ::setenv("XDG_RUNTIME_DIR", (Dir / "run").c_str(), 1);
    ::setenv("HOME", (Dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Dir / "home/config").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~AppServicesTest() override {
    for (const auto& [name, value] : Saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

  // The brindle folder below XDG_RUNTIME_DIR, with a trailing slash, in the form
  // BrindleRuntimeFolder is expected to return.
  std::string Runtime() const { return Dir / "run/brindle/"; }
  // Socket files of the message windows in the runtime folder.
  std::vector<std::string> Sockets() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing folder an empty list instead of an exception;
    // sockets are recognised by the prefix w-.
    for (const auto& e : fs::directory_iterator(Runtime(), ec))
      if (e.path().filename().string().rfind("w-", 0) == 0) names.push_back(e.path().filename());
    return names;
  }
  // In these tests wParam picks the reaction: 1 with lParam 42 prints "open 42", 2 ends the
  // helper, and 0 is answered 0 and ignored.
  static TXWindowMessage Activate(int64_t wParam, int64_t lParam = 0) {
    TXWindowMessage m;
    m.Msg = RegisterWindowMessage(kActivateApplicationMessage);
    m.WParam = wParam;
    m.LParam = lParam;
    return m;
  }
  static TXSendTarget Target(const std::string& title) { return {kMsgWindowClass, title, true, {}}; }
  std::string Title() const { return "Brindle Test " + std::to_string(::getpid()); }

  TempDir Dir;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

// Run twice, once with the holder ending normally and once with it killed; the lock must be free
// afterwards either way.
TEST_F(AppServicesTest, SingleInstanceIsHeldUntilTheHolderEndsInAnyWay) {
  TXFlockInstanceLocks locks;
  TXPlainMainLoop loop;
  TXTarnCoreApp core(loop);
  TXTarnApp app(core, "/opt/Brindle/recoverer", &locks);
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "killed holder" : "holder exits");
    const std::string name = crash ? "Lyx Crash" : "Lyx Exit";
    Child holder({"lock", Runtime(), "Local\\" + name});
    ASSERT_EQ(holder.ReadLine(), "ready");
    EXPECT_TRUE(locks.IsHeld("Local\\" + name));
    EXPECT_TRUE(locks.IsHeld(name));  // no namespace means the local one
    EXPECT_FALSE(app.CheckSingleInstance(name));
    EXPECT_TRUE(locks.IsHeld(name));  // the failed attempt took nothing away
    if (crash)
      holder.Kill();
    else
      holder.CloseStdin();
    // Only that the helper ended is checked, whichever way it ended.
    ASSERT_TRUE(holder.Wait());
    EXPECT_FALSE(locks.IsHeld(name));
    EXPECT_TRUE(app.CheckSingleInstance(name));
    // The file left behind now names its new holder.
    std::ifstream file(locks.LockPath(name));
    std::string pid;
    file >> pid;
    EXPECT_EQ(pid, std::to_string(::getpid()));
    // Held by this process now: a second claim fails here, and in another process.
    EXPECT_FALSE(app.CheckSingleInstance(name));
    // Claimed without the prefix, this is still the same lock, so the helper reports refused and
    // exits with 3.
    Child second({"lock", Runtime(), name});
    EXPECT_EQ(second.ReadLine(), "refused");
    EXPECT_EQ(second.Wait(), 3);
  }
}

TEST_F(AppServicesTest, LockFilesThatAreNotOursAreReplacedNotFollowed) {
  TXFlockInstanceLocks locks;
  const std::string path = locks.LockPath("Planted");
  ASSERT_FALSE(path.empty());
  const std::string victim = Dir / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, path);
  auto lock = locks.Claim("Planted");
  ASSERT_TRUE(lock);
  EXPECT_FALSE(fs::is_symlink(path));
  std::ifstream in(victim);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
  EXPECT_EQ(LockFileName("Local\\a/b\\..%"), "lock-a%2Fb%5C..%25");
  EXPECT_EQ(LockFileName("Global\\x"), LockFileName("x"));
  // A 400-character name is cut to at most 200 characters, yet one more character still gives a
  // different file name.
  EXPECT_LE(LockFileName(std::string(400, 'y')).size(), 200u);
  EXPECT_NE(LockFileName(std::string(400, 'y')), LockFileName(std::string(401, 'y')));
}

TEST_F(AppServicesTest, RuntimeFolderIsPrivateAndNeverALink) {
  const std::string folder = BrindleRuntimeFolder();
  ASSERT_EQ(folder, Runtime());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(folder.c_str(), 0755);
  // A widened mode is set back to 0700 on the next call.
  EXPECT_EQ(BrindleRuntimeFolder(), folder);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in place of the folder is refused; the fallback in /tmp is taken instead.
  fs::remove_all(folder);
  fs::create_directories(Dir.Path() / "elsewhere");
  // run/brindle is now a link to another folder, so the function must not use it and turns to
  // /tmp/brindle-<euid>/, which it also uses when XDG_RUNTIME_DIR is unset.
  fs::create_directory_symlink(Dir.Path() / "elsewhere", Dir.Path() / "run/brindle");
  const std::string fallback = "/tmp/brindle-" + std::to_string(::geteuid()) + "/";
  EXPECT_EQ(BrindleRuntimeFolder(), fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(BrindleRuntimeFolder(), fallback);
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppServicesTest, TerminateRequestReachesTheRunningProgramWhichExits) {
  Child program({"window", Title()});
  ASSERT_EQ(program.ReadLine(), "ready");
  ASSERT_EQ(Sockets().size(), 1u);
  // A second copy finds the first through its single-instance lock.
  Child second({"window", Title()});
  // The second helper fails CheckSingleInstance on the same title and exits with 4 before making a
  // window.
  EXPECT_EQ(second.ReadLine(), "second");
  EXPECT_EQ(second.Wait(), 4);

  // Posted: the program's loop raises the open aspect; nothing waits for a result.
  TXSendOutcome posted = SendWindowMessage(Target(Title()), Activate(1, 42), TXSendMode::smPost, 5000);
  EXPECT_EQ(posted.Delivered, 1);
  EXPECT_TRUE(posted.Results.empty());
  EXPECT_EQ(program.ReadLine(), "open 42");

  TXWindowMessage copy;
  copy.Msg = wmCopyData;
  copy.HasCopyData = true;
  copy.CopyDataCode = 5;
  // Ten bytes with a NUL among them, so the copy data is given with an explicit length.
  copy.CopyData = std::string("hello\0rest", 10);
  TXSendOutcome copied = SendWindowMessage(Target(Title()), copy, TXSendMode::smSendTimeout, 5000);
  // Send-with-timeout waits for the handler, whose answer 1 is returned.
  EXPECT_EQ(copied.Results, std::vector<int64_t>{1});
  // The sender is known from the socket's peer credentials.
  EXPECT_EQ(program.ReadLine(), "copy hello 5 " + std::to_string(::getpid()));

  // Activation code 0 sent: handled by nobody, answered 0, the program stays.
  TXSendOutcome zero = SendWindowMessage(Target(Title()), Activate(0), TXSendMode::smSendTimeout, 5000);
  EXPECT_EQ(zero.Results, std::vector<int64_t>{0});

  // Activation 2 raises OnTerminate, which quits the loop with 7; after the exit no socket file
  // remains and the title lock is free.
  TXSendOutcome sent = SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 5000);
  EXPECT_EQ(sent.Delivered, 1);
  EXPECT_EQ(sent.Results, std::vector<int64_t>{1});
  EXPECT_EQ(program.ReadLine(), "terminate");
  EXPECT_EQ(program.Wait(), 7);
  EXPECT_TRUE(Sockets().empty());
  TXFlockInstanceLocks locks;
  EXPECT_FALSE(locks.IsHeld(Title()));
}

TEST_F(AppServicesTest, NoMatchOrNoAnswerReturnsWithinTheTimeout) {
  // busy makes the helper wait on stdin instead of running its loop, so queued messages are never
  // handled.
  Child busy({"window", Title(), "busy"});
  ASSERT_EQ(busy.ReadLine(), "ready");
  auto start = Clock::now();
  TXSendOutcome none = SendWindowMessage(Target("No such window"), Activate(2), TXSendMode::smSendTimeout, 5000);
  EXPECT_EQ(none.Delivered, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // The window exists but its main thread never drains: the wait ends at the limit.
  start = Clock::now();
  TXSendOutcome late = SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 300);
  const auto took = Clock::now() - start;
  EXPECT_EQ(late.Delivered, 0);
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_FALSE(busy.ReadLine(100));  // nothing reached a handler
  // A sender leaves its own windows out unless asked.
  TXSendTarget any{"", "", true, {}};
  EXPECT_EQ(SendWindowMessage(any, Activate(3), TXSendMode::smPost, 5000).Delivered, 1);
}

TEST_F(AppServicesTest, GarbageOnTheSocketIsDroppedAndTheWindowKeepsAnswering) {
  Child program({"window", Title()});
  ASSERT_EQ(program.ReadLine(), "ready");
  ASSERT_EQ(Sockets().size(), 1u);
  const std::string path = Runtime() + Sockets()[0];
  const std::vector<std::vector<uint8_t>> garbage = {
      {0xFF, 0xFF, 0xFF, 0xFF},                    // a length far beyond the limit
      {8, 0, 0, 0, 'B', 'R', 'N', 'M', 9, 0, 0, 0},  // an unknown version
      {2, 0, 0, 0, 'x'},                           // ends before its length
  };
  // Each frame goes on its own connection, with writing shut so the window sees the end of the
  // stream.
  for (const auto& bytes : garbage) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char reply[9];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_LE(::read(fd, reply, sizeof reply), 0);  // hung up without an answer
    ::close(fd);
  }
  // After all three frames, the window still answers activation 2 with 1 and the helper exits with
  // 7.
  EXPECT_EQ(SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 5000).Results,
            std::vector<int64_t>{1});
  EXPECT_EQ(program.Wait(), 7);
}

TEST_F(AppServicesTest, SocketsLeftByAKilledProgramAreRemovedAndReplaced) {
  Child first({"window", Title()});
  ASSERT_EQ(first.ReadLine(), "ready");
  first.Kill();
  ASSERT_TRUE(first.Wait());
  ASSERT_EQ(Sockets().size(), 1u);
  const std::string dead = Sockets()[0];
  // A sender that meets it removes it.
  TXSendOutcome outcome = SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 1000);
  EXPECT_EQ(outcome.Delivered, 0);
  // The sender finds nothing listening behind that file, removes it and counts it in StaleRemoved.
  EXPECT_EQ(outcome.StaleRemoved, 1);
  EXPECT_TRUE(Sockets().empty());

  // A window opening later sweeps the dead program's socket away too.
  Child second({"window", Title()});
  ASSERT_EQ(second.ReadLine(), "ready");
  second.Kill();
  ASSERT_TRUE(second.Wait());
  // The third helper starts while the second's dead socket is still there and removes it on
  // opening, leaving only its own.
  Child third({"window", Title()});
  ASSERT_EQ(third.ReadLine(), "ready");
  ASSERT_EQ(Sockets().size(), 1u);
  EXPECT_NE(Sockets()[0].find("-" + std::to_string(third.Pid()) + "-"), std::string::npos);
  outcome = SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 5000);
  EXPECT_EQ(outcome.Results, std::vector<int64_t>{1});
  EXPECT_EQ(third.Wait(), 7);
}

TEST_F(AppServicesTest, OnlyTheSameUserMayTalkToAMessageWindow) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Child program({"window", Title()});
  ASSERT_EQ(program.ReadLine(), "ready");
  ASSERT_EQ(Sockets().size(), 1u);
  const std::string path = Runtime() + Sockets()[0];
  // Open the way for another user, so only the credential check stands in between.
  ::chmod((Dir / "run").c_str(), 0755);
  ::chmod(Dir.Path().c_str(), 0755);
  ::chmod(Runtime().c_str(), 0711);
  ::chmod(path.c_str(), 0777);
  // A well-formed activation request, so a refusal can come only from the credential check.
  TXMsgRequest request;
  request.Message = Activate(2);
  request.MessageName = kActivateApplicationMessage;
  request.WaitMs = 2000;
  const auto bytes = EncodeMsgRequest(request);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // setgid goes first because once setuid drops root the group can no longer be changed. Exit
    // codes: 10 no switch, 11 no connect, 12 answered, 0 refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // it may have hung up already
    char reply[9];
    // Refused: the window closes the connection without an answer.
    ::_exit(::read(fd, reply, sizeof reply) <= 0 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(program.ReadLine(200));  // the request never reached the handler
  // The window still answers its own user afterwards, and the helper exits with 7.
  EXPECT_EQ(SendWindowMessage(Target(Title()), Activate(2), TXSendMode::smSendTimeout, 5000).Results,
            std::vector<int64_t>{1});
  EXPECT_EQ(program.Wait(), 7);
}

TEST_F(AppServicesTest, SpecialFoldersFollowUserDirsAndItsDefaults) {
  const std::string home = Dir / "home";
  fs::create_directories(home + "/config");
  // One line each for $HOME expansion, an absolute path with a trailing slash, a relative path,
  // and leading blanks with an escaped quote.
  std::ofstream(home + "/config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
      << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      << "XDG_MUSIC_DIR=\"/srv/music/\"\n"
      << "XDG_PICTURES_DIR=\"relative/pictures\"\n"
      << "  XDG_TEMPLATES_DIR=\"$HOME/Vor\\\"lagen\"\n";
  EXPECT_EQ(XdgUserDir("DESKTOP"), home + "/Schreibtisch");
  EXPECT_EQ(XdgUserDir("MUSIC"), "/srv/music");
  EXPECT_EQ(XdgUserDir("PICTURES"), home);  // not an allowed form: the default
  EXPECT_EQ(XdgUserDir("DOCUMENTS"), home);
  EXPECT_EQ(XdgUserDir("TEMPLATES"), home + "/Vor\"lagen");
  EXPECT_EQ(XdgDataHome(), home + "/.local/share");
  fs::remove(home + "/config/user-dirs.dirs");
  EXPECT_EQ(XdgUserDir("DESKTOP"), home + "/Desktop");

  // System values end with a slash, and with XDG_DATA_HOME unset, AppData is $HOME/.local/share/.
  const TXSystemValues v = ReadSystemValues();
  EXPECT_EQ(v.Home, home + "/");
  EXPECT_EQ(v.Wpf, home + "/Programs/");
  EXPECT_EQ(v.Desk, home + "/Desktop/");
  EXPECT_EQ(v.MyDoc, home + "/");
  EXPECT_EQ(v.AppData, home + "/.local/share/");
  EXPECT_EQ(v.Pf, "/opt/");
  if (::geteuid() == 0) {
    EXPECT_EQ(v.User, "root");
  }
  EXPECT_LT(v.Com.size(), 15u);
}

TEST_F(AppServicesTest, MacrosWithoutALinuxMeaningNameNothingThatCanExist) {
  TXPlainMainLoop loop;
  const char* argv[] = {"prog", "/lg:1"};
  TXPlatformApp app(loop, 2, argv);
  for (const char* macro : {"<win>", "<sys>"}) {
    const std::string path = ExpandPathMacros(std::string(macro) + "notepad.exe");
    EXPECT_TRUE(IsUnmappedPath(path)) << path;
    errno = 0;
    // open with O_CREAT is expected to fail with ENAMETOOLONG, so nothing can be created at an
    // unmapped path; mkdir and access fail too.
    EXPECT_EQ(::open(path.c_str(), O_CREAT | O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(::mkdir(ExpandPathMacros(std::string(macro) + "x").c_str(), 0700), -1);
    EXPECT_EQ(::access(ExpandPathMacros(macro).c_str(), F_OK), -1);
  }
  EXPECT_FALSE(IsUnmappedPath(ExpandPathMacros("<home>x")));
  const std::string upper = ExpandPathMacros("<up><sys>drivers");
  EXPECT_TRUE(IsUnmappedPath(upper));
  EXPECT_EQ(::access(upper.c_str(), F_OK), -1);
  // The program file and its folder come from the running executable.
  const std::string exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ExpandPathMacros("<exen>"), exe);
  // <exe> is the folder of /proc/self/exe with its trailing slash, and <exen> is the full file
  // path.
  EXPECT_EQ(ExpandPathMacros("<exe>"), exe.substr(0, exe.rfind('/') + 1));
  EXPECT_EQ(ExpandPathMacros("<desk>a"), Dir / "home/Desktop/a");
  // Switch lookup matches /LG: against the given /lg:1 regardless of case and returns the text
  // after the colon.
  EXPECT_EQ(app.Params().SwitchValue("/LG:"), "1");
}

}  // namespace
