// The uninstall engine: switches, the run sequence, progress, start-up entry cleaning and
// closing a running application, end to end in a temporary home.
#include "uninstall/ui_engine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/app/core_app.h"
#include "core/app/tarn_app.h"
#include "core/engine/main_waker.h"
#include "platform/desktop_entry.h"
#include "platform/msg_socket.h"
#include "platform/single_instance.h"
#include "tests/uninstall/temp_home.h"
#include "uninstall/install_filer.h"

namespace fs = std::filesystem;

namespace {

// Language packs and windows as the tests see them.
class TXTestHost : public IXUIEngineHost {
 public:
  // Only the load error and the caption are real texts. Every other id returns "Logs", which is
  // what the file filter in the unreadable-log test is built from.
  std::string LanguageText(uint32_t id) override {
    if (id == kTextLoadFailure) return "Cannot read %s.";
    if (id == kTextUninstallTitle) return "Uninstall";
    return "Logs";
  }
  uint32_t CurrentLanguageID() override { return Current; }
  // Every request is recorded, even a failed one, so tests can check the order of requests. Only 9
  // and 1050 are accepted.
  bool SelectLanguageID(uint32_t id) override {
    Selected.push_back(id);
    if (id != 9 && id != 1050) return false;
    Current = id;
    return true;
  }
  // The language fallback test expects this to leave 9 as the current language.
  void SelectFirstLanguage() override { Current = 9; }
  // The filter and the mask are recorded for the test to check. The default Answer of nullopt acts
  // like a cancelled file dialog.
  std::optional<std::string> AskLogFile(const std::string& filter, const std::string& mask,
                                        const std::string&) override {
    Asked = filter + "|" + mask;
    return Answer;
  }
  // Each error is stored as "caption: text", so one string checks both parts.
  void ShowError(const std::string& text, const std::string& caption) override { Errors.push_back(caption + ": " + text); }

  uint32_t Current = 9;
  std::vector<uint32_t> Selected;
  std::string Asked;
  std::optional<std::string> Answer;
  std::vector<std::string> Errors;
};

class EngineTest : public ::testing::Test {
 protected:
  // The engine is made in the body, after every member is built, so the host pointer it receives
  // is already valid.
  EngineTest() {
    Engine = Make<TXUninstallEngine>(&Host);
  }

  // TempHome comes first, so the whole fixture runs with HOME already pointing at the temporary
  // tree.
  TempHome H;
  TXPlainMainLoop Loop;
  TXTarnCoreApp Core{Loop};
  TXTarnApp App{Core, "/opt/brindle/unwinder", nullptr};
  TXTestHost Host;
  TXOwned<TXUninstallEngine> Engine;
};

TEST(UISwitches, ReadLikeTheCommandLineWritesThem) {
  // The switch names match regardless of case. A quoted FILE value loses its quotes.
  const auto s = ReadSwitches({"/opt/unwinder", "/LG:5", "/FILE:\"/a b/x.xui\"", "/start:3", "/Admin"});
  EXPECT_EQ(s.File, "/a b/x.xui");
  EXPECT_EQ(s.Lg, 5u);
  EXPECT_EQ(s.Start, 3);
  EXPECT_TRUE(s.Admin);
  // "/lg:abc" still marks the language switch as given but yields no number. "/administrator" is
  // not taken as "/Admin".
  const auto t = ReadSwitches({"/opt/unwinder", "/lg:abc", "/administrator"});
  EXPECT_TRUE(t.HasLg);
  EXPECT_FALSE(t.Lg);
  EXPECT_FALSE(t.File);
  EXPECT_FALSE(t.Admin);
}

TEST_F(EngineTest, ProgressCountsFromTheLastItemAndKeepsFailures) {
  // With one item the only report is 100. With 200 items the first report is 2 and the last is
  // 100, and every item is removed.
  for (int n : {1, 200}) {
    Engine->Undo().Items.Clear();
    for (int i = 0; i < n; ++i) {
      auto t = Make<TXUITextItem>();
      Engine->Undo().Items.AddItem(std::move(t));
    }
    std::vector<int> percents;
    Engine->SetProgress([&](TXUISection s, int p, const std::string&) {
      EXPECT_EQ(s, TXUISection::isText);
      percents.push_back(p);
    });
    EXPECT_TRUE(Engine->Uninstall(false));
    ASSERT_EQ(percents.size(), static_cast<size_t>(n));
    EXPECT_EQ(percents.front(), n == 1 ? 100 : 2);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(Engine->Undo().Items.Count(), 0u);
  }
  // Failing items stay; the others go; descriptions come last item first.
  auto good = Make<TXUIDelFileItem>();
  // The file does not exist, so its removal counts as success and its path shows up as the last
  // description.
  good->FileName = (H.Home / "gone.txt").string();
  Engine->Undo().Items.AddItem(std::move(good));
  Engine->Undo().Items.AddItem(Make<TXUIXIniItem>());  // always fails
  std::vector<std::string> texts;
  Engine->SetProgress([&](TXUISection, int, const std::string& t) { texts.push_back(t); });
  // The run still returns true even though one item fails. Only the failing item stays in the
  // list.
  EXPECT_TRUE(Engine->Uninstall(true));
  EXPECT_EQ(texts, (std::vector<std::string>{"", "", (H.Home / "gone.txt").string()}));
  ASSERT_EQ(Engine->Undo().Items.Count(), 1u);
  EXPECT_NE(dynamic_cast<TXUIXIniItem*>(&Engine->Undo().Items.At(0)), nullptr);
}

TEST_F(EngineTest, RunKeysAndAutostartEntriesThatStartDeletedFilesGo) {
  IXRegistry* hive = UIEnvironment().Hive(false);
  // The stored command is quoted, in upper case and followed by an argument. It must still match
  // the deleted file below, while the unrelated string and the number stay.
  ASSERT_TRUE(hive->WriteValue(kRunKey, "Lyx", TXRegistryValue::String("\"/OPT/Brindle/LYX.EXE\" /tray")));
  ASSERT_TRUE(hive->WriteValue(kRunKey, "Other", TXRegistryValue::String("/usr/bin/other")));
  ASSERT_TRUE(hive->WriteValue(kRunKey, "Number", TXRegistryValue::UInt32(5)));
  const fs::path autostart = H.Home / ".config/autostart";
  fs::create_directories(autostart);
  int error = 0;
  TXDesktopEntry lyx, other;
  lyx.Exec = {"/opt/brindle/lyx.exe", "--tray"};
  // This entry starts a file whose name only begins with the deleted path, so it must survive.
  other.Exec = {"/opt/brindle/lyx.exe.bak"};
  ASSERT_TRUE(WriteDesktopEntry((autostart / "lyx.desktop").string(), lyx, error));
  ASSERT_TRUE(WriteDesktopEntry((autostart / "other.desktop").string(), other, error));
  TempHome::Write(H.Outside / "elsewhere.desktop", "[Desktop Entry]\nExec=/opt/brindle/lyx.exe\n");
  // A linked desktop entry is left alone even though it starts the deleted file, and so is the
  // file it points to.
  fs::create_symlink(H.Outside / "elsewhere.desktop", autostart / "linked.desktop");
  auto del = Make<TXUIDelFileItem>();
  del->FileName = "/opt/brindle/lyx.exe";
  Engine->Undo().Items.AddItem(std::move(del));
  // An empty or relative name never matches everything.
  for (const char* name : {"", "lyx"}) {
    // Items with an empty or relative name sit next to the real one. The unrelated entries that
    // survive show that these names match nothing.
    auto d = Make<TXUIDelFileItem>();
    d->FileName = name;
    Engine->Undo().Items.AddItem(std::move(d));
  }
  Engine->CleanRunKeys();
  EXPECT_FALSE(hive->ReadValue(kRunKey, "Lyx"));
  EXPECT_TRUE(hive->ReadValue(kRunKey, "Other"));
  EXPECT_TRUE(hive->ReadValue(kRunKey, "Number"));
  EXPECT_FALSE(fs::exists(autostart / "lyx.desktop"));
  EXPECT_TRUE(fs::exists(autostart / "other.desktop"));
  EXPECT_TRUE(fs::is_symlink(autostart / "linked.desktop"));
  EXPECT_TRUE(fs::exists(H.Outside / "elsewhere.desktop"));
}

// Every entry under a folder with its contents, links not followed.
std::map<std::string, std::string> Listing(const fs::path& root) {
  // recursive_directory_iterator does not descend through directory links by default. Links are
  // recorded as "link", so a changed target never alters the listing.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const auto st = fs::symlink_status(p);
    out[fs::relative(p, root).string()] = fs::is_symlink(st)     ? "link"
                                          : fs::is_directory(st) ? "dir"
                                                                 : TempHome::Read(p);
  }
  return out;
}

TEST_F(EngineTest, ARunUndoesAnInstallationAndNothingElse) {
  const fs::path app = H.Home / "Programs/Lyx";
  const auto before = Listing(H.Dir.Path());
  // What the installation did, with the reversals it recorded.
  auto undo = Make<TXUndo>();
  // The folder is stored with a trailing slash, and the run must expose exactly this string as
  // InstallFolder.
  undo->FirstApp().Folder = app.string() + "/";
  undo->FirstApp().LgID = 1050;
  // Each install item runs for real with SaveUndo set, and the reversal it produces is what goes
  // into the log. The log therefore holds reversals, not the install steps.
  const auto run = [&](TXUIItemPtr item) {
    item->SaveUndo = true;
    TXUIItemPtr reversal;
    ASSERT_TRUE(item->Execute(&reversal));
    undo->Items.AddItem(std::move(reversal));
  };
  auto folder = Make<TXUIFolderItem>();
  folder->FolderName = app.string();
  run(std::move(folder));
  auto file = Make<TXUIFileItem>();
  file->FileName = (app / "lyx").string();
  file->Data.DataStream.Write("#!", 2);
  run(std::move(file));
  auto group = Make<TXUIGroupItem>();
  group->GroupName = "Lyx";
  run(std::move(group));
  auto icon = Make<TXUIIconItem>();
  icon->LinkName = "Lyx/Lyx";
  icon->FileName = (app / "lyx").string();
  run(std::move(icon));
  auto key = Make<TXUIRegKeyItem>();
  key->KeyName = "Software\\Brindle\\Lyx";
  run(std::move(key));
  auto val = Make<TXUIRegValItem>();
  val->KeyName = "Software\\Brindle\\Lyx";
  val->ValueName = "Folder";
  val->ValueType = TXUIRegValues::optrString;
  val->Value = app.string();
  run(std::move(val));
  IXRegistry* hive = UIEnvironment().Hive(false);
  ASSERT_TRUE(hive->WriteValue(kRunKey, "Lyx", TXRegistryValue::String((app / "lyx").string() + " /tray")));
  ASSERT_TRUE(hive->WriteValue(kRunKey, "Keep", TXRegistryValue::String("/usr/bin/keep")));
  const std::string log = (H.Dir.Path() / "lyx.xui").string();
  ASSERT_TRUE(SaveUninstallLog(*undo, log));
  // The hives are closed so that the run reads the registry store again from disk instead of
  // cached state.
  UIEnvironment().CloseHives();

  std::vector<TXUISection> sections;
  Engine->SetProgress([&](TXUISection s, int, const std::string&) { sections.push_back(s); });
  Engine->CommandLine = {"/opt/brindle/unwinder", "/file:" + log, "/lg:1050"};
  bool finished = false;
  // With TerminateAfterRun set, a finished run reports its result through OnTerminateApp, which
  // finished captures.
  Engine->TerminateAfterRun = true;
  Engine->OnTerminateApp = [&](bool ok) { finished = ok; };
  EXPECT_TRUE(Engine->EngineRun());
  EXPECT_TRUE(finished);
  EXPECT_EQ(Engine->Undo().Items.Count(), 0u);
  EXPECT_EQ(UIEnvironment().InstallFolder, app.string() + "/");
  EXPECT_EQ(Host.Current, 1050u);
  // The first section reported is the registry section, because the registry value was the last
  // item recorded.
  EXPECT_EQ(sections.front(), TXUISection::isReg);
  EXPECT_FALSE(fs::exists(app));
  EXPECT_FALSE(fs::exists(H.Home / ".local/share/applications/Lyx"));
  hive = UIEnvironment().Hive(false);
  EXPECT_FALSE(hive->KeyExists("Software\\Brindle\\Lyx"));
  EXPECT_FALSE(hive->ReadValue(kRunKey, "Lyx"));
  EXPECT_TRUE(hive->ReadValue(kRunKey, "Keep"));
  // Only the registry store and the folders the log's owners left behind are new.
  auto after = Listing(H.Dir.Path());
  for (auto it = after.begin(); it != after.end();) {
    const bool expected = it->first.find("Brindle") != std::string::npos ||
                          it->first.find("applications") != std::string::npos ||
                          it->first == "lyx.xui" || it->first == "home/Programs";
    // Only new entries whose names fit the expected patterns are dropped. Anything else that was
    // added, changed or deleted makes the comparison below fail.
    it = expected && !before.count(it->first) ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, before);
}

TEST_F(EngineTest, ALogThatCannotBeReadEndsTheRunBeforeAnything) {
  const std::string log = (H.Dir.Path() / "broken.xui").string();
  TempHome::Write(log, "not a log");
  Engine->CommandLine = {"/opt/brindle/unwinder", "/file:" + log};
  EXPECT_FALSE(Engine->EngineRun());
  ASSERT_EQ(Host.Errors.size(), 1u);
  // The error uses the uninstall caption and the load-failure text filled in with the log path.
  // The run stops before any item is loaded.
  EXPECT_EQ(Host.Errors[0], "Uninstall: Cannot read " + log + ".");
  EXPECT_EQ(Engine->Undo().Items.Count(), 0u);
  // Without "/file:" the dialog asks; cancelling ends the run quietly.
  Engine->CommandLine = {"/opt/brindle/unwinder"};
  EXPECT_FALSE(Engine->EngineRun());
  EXPECT_EQ(Host.Asked, "Logs (*.xui)|*.xui");
  // Cancelling the file question adds no second error.
  EXPECT_EQ(Host.Errors.size(), 1u);
}

TEST_F(EngineTest, LanguageFollowsTheLogThenTheSwitch) {
  auto undo = Make<TXUndo>();  // no application entries: an empty one is used
  const std::string log = (H.Dir.Path() / "empty.xui").string();
  ASSERT_TRUE(SaveUninstallLog(*undo, log));
  Host.Answer = log;
  Engine->CommandLine = {"/opt/brindle/unwinder", "/lg:7"};
  EXPECT_TRUE(Engine->EngineRun());
  // The log's empty application entry asks for 0 first and the switch asks for 7 after it. Both
  // are refused, so the first language is used.
  EXPECT_EQ(Host.Selected, (std::vector<uint32_t>{0, 7}));
  EXPECT_EQ(Host.Current, 9u);  // no pack for 7: the first language
  EXPECT_EQ(UIEnvironment().InstallFolder, "");
}

// A running application: the helper holds "Local\<title>" and runs a message window.
TEST_F(EngineTest, ARunningApplicationIsFoundAndAskedToClose) {
  // The helper's stdin and stdout are tied to pipes. The test reads its status lines from out and
  // keeps the write end of in open until the end.
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  // In the child the pipe ends are moved onto stdin and stdout before exec. 127 is the exit status
  // if exec fails.
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(APP_SERVICE_HELPER, APP_SERVICE_HELPER, "window", "Lyx7", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Reads one byte at a time up to a newline, so it never takes bytes meant for the next line. End
  // of file ends the line early.
  const auto readLine = [&] {
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  };
  // "ready" comes before any check, so the helper's lock and window exist when the engine looks
  // for them.
  ASSERT_EQ(readLine(), "ready");
  // The names are separated with "\r\n", so the engine must accept that separator as well as the
  // plain newline used elsewhere.
  Engine->Undo().FirstApp().Mutex = "Local\\Other\r\nLocal\\Lyx7";
  Engine->Undo().FirstApp().WndTitle = "Lyx7";
  TXFlockInstanceLocks locks;
  EXPECT_TRUE(Engine->IsApplicationRunning(locks));
  Engine->CloseApplication();
  // The helper reports the close request it received and then exits with status 7. The wait proves
  // the close really ended the process.
  EXPECT_EQ(readLine(), "terminate");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // After the helper exits its lock is free, so the same check now reports that nothing is
  // running.
  EXPECT_FALSE(Engine->IsApplicationRunning(locks));
  ::close(in[1]);
  ::close(out[0]);
}

}  // namespace
