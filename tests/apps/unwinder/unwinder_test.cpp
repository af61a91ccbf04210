// The uninstaller end to end in a temporary home.
#include "apps/unwinder/unwinder_app.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/language/lg.h"
#include "core/object/object_component.h"
#include "platform/registry_store.h"
#include "tests/toolkit/screenshot.h"
#include "tests/uninstall/temp_home.h"
#include "toolkit/dialog_script.h"
#include "uninstall/dialog/engine_dialog.h"
#include "uninstall/install_filer.h"
#include "uninstall/ui_engine.h"

namespace fs = std::filesystem;

namespace {

// Every entry under a folder with its contents, links not followed; the registry store's
// files and the runtime folder are compared another way, the log is the test's input.
std::map<std::string, std::string> Listing(const fs::path& root) {
  // Maps each relative path to "link", "dir" or the file's contents. Comparing two listings
  // therefore shows any entry that was added, removed or changed, including one whose contents
  // changed.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // starts_with("run") skips every entry whose relative path begins with "run", including
    // everything under such a folder.
    if (name.starts_with("run") || name.ends_with(".xui") || name.find("registry.sqlite") != std::string::npos) continue;
    // symlink_status looks at the link itself, so a link is listed as "link" and its target is not
    // read.
    const auto st = fs::symlink_status(it->path());
    out[name] = fs::is_symlink(st) ? "link" : fs::is_directory(st) ? "dir" : TempHome::Read(it->path());
  }
  return out;
}

// The platform tests' helper as the running application: it holds "Local\<title>", runs a
// message window titled <title> and ends with 7 when asked to terminate.
class TXRunningApp {
 public:
  // If the pipe cannot be made, Pid_ and Out_ stay -1; the destructor then does nothing and
  // ReadLine reads from an invalid descriptor.
  explicit TXRunningApp(const std::string& title) {
    int out[2];
    if (::pipe(out) != 0) return;
    Pid_ = ::fork();
    // The child sends descriptor 1 into the pipe so that the parent can read the helper's "ready"
    // and "terminate" lines.
    if (Pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(APP_SERVICE_HELPER, APP_SERVICE_HELPER, "window", title.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    Out_ = out[0];
  }
  // SIGKILL is sent only when Wait has not already reaped the helper, so a reaped pid is never
  // signalled.
  ~TXRunningApp() {
    if (Pid_ > 0 && !Ended_) {
      ::kill(Pid_, SIGKILL);
      ::waitpid(Pid_, nullptr, 0);
    }
    if (Out_ >= 0) ::close(Out_);
  }
  // Blocks with no timeout until a newline or end of file; at end of file it returns whatever
  // partial text was read.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(Out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int Wait() {
    int status = 0;
    ::waitpid(Pid_, &status, 0);
    Ended_ = true;
    // Returns -1 when the helper was ended by a signal instead of exiting.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t Pid_ = -1;
  int Out_ = -1;
  bool Ended_ = false;
};

class UnwinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the steps first keeps steps left over from an earlier test from answering this
    // test's dialogs.
    ClearDialogSteps();
    App = H.Home / "Programs/Marisol";
    fs::create_directories(H.Home / "Programs");
    fs::create_directories(H.Home / ".local/share/applications");
    fs::create_directories(H.Home / ".config/autostart");
    // These entries belong to nothing being installed. They are part of the "before" listing, so
    // the uninstall must leave them exactly as they are.
    TempHome::Write(H.Home / ".config/autostart/other.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
    TempHome::Write(H.Home / "Documents/letter.txt", "dear");
    IXRegistry* hive = UIEnvironment().Hive(false);
    // Keep under the run key and the Other key must survive the uninstall, which the end of the
    // first test checks.
    ASSERT_TRUE(hive->WriteValue(kRunKey, "Keep", TXRegistryValue::String("/usr/bin/keep")));
    ASSERT_TRUE(hive->WriteValue("Software\\Brindle\\Other", "Name", TXRegistryValue::String("stays")));
    UIEnvironment().CloseHives();
  }
  void TearDown() override {
    // Every dialog step that was pushed must have been used by a dialog.
    EXPECT_EQ(PendingDialogSteps(), 0);
    ClearDialogSteps();
  }

  // Installs the program as an installer would and returns the log the log maker wrote.
  std::string Install() {
    auto undo = Make<TXUndo>();
    TXUIAppItem& entry = undo->FirstApp();
    entry.Title = "Brindle Marisol";
    entry.Folder = App.string() + "/";
    // These match the TXRunningApp helper, which holds "Local\<title>" and a window titled
    // BrindleMarisolE2E, so the uninstaller finds the running program.
    entry.Mutex = "Local\\BrindleMarisolE2E";
    entry.MutexTitle = "Brindle Marisol";
    entry.WndTitle = "BrindleMarisolE2E";
    entry.optCleanFolders = true;
    // The program folder and its config folder are listed for cleaning. Their leftovers, cards.db
    // and settings.ini, are written below without install items.
    entry.CleanFolders.Lines = {App.string(), (H.Home / ".config/Marisol").string()};
    std::vector<TXUIItemPtr> reversals;
    // SaveUndo makes Execute hand back a reversal item, which is kept in execution order. An
    // ASSERT inside the lambda returns only from the lambda, so Install goes on after a failed
    // item.
    const auto run = [&](TXUIItemPtr item) {
      item->SaveUndo = true;
      TXUIItemPtr reversal;
      ASSERT_TRUE(item->Execute(&reversal));
      if (reversal) reversals.push_back(std::move(reversal));
    };
    // The items run in the order folder, two files, group, icon, key, value. The run keys' comment
    // says the undo goes from the last to the first.
    auto folder = Make<TXUIFolderItem>();
    folder->FolderName = App.string();
    run(std::move(folder));
    for (const char* name : {"marisol", "marisol.ini"}) {
      auto file = Make<TXUIFileItem>();
      file->FileName = (App / name).string();
      file->Data.DataStream.Write("#!", 2);
      run(std::move(file));
    }
    auto group = Make<TXUIGroupItem>();
    group->GroupName = "Marisol";
    run(std::move(group));
    auto icon = Make<TXUIIconItem>();
    icon->LinkName = "Marisol/Marisol";
    icon->FileName = (App / "marisol").string();
    run(std::move(icon));
    auto key = Make<TXUIRegKeyItem>();
    key->KeyName = "Software\\Brindle\\Marisol";
    run(std::move(key));
    auto val = Make<TXUIRegValItem>();
    val->KeyName = "Software\\Brindle\\Marisol";
    val->ValueName = "Folder";
    val->ValueType = TXUIRegValues::optrString;
    val->Value = App.string();
    run(std::move(val));
    // The INI entry is undone with the INI file; its own item has nothing to do.
    auto ini = Make<TXUIDelXIniItem>();
    ini->FileName = (App / "marisol.ini").string();
    ini->ObjectName = "Settings";
    ini->ValueName = "Language";
    // This item is added to the reversals directly, without being executed.
    reversals.push_back(std::move(ini));
    // Start-up entries the program made for itself.
    IXRegistry* hive = UIEnvironment().Hive(false);
    // A start-up entry pointing into the program folder, written as the program would write it.
    // The first test expects this value to be gone afterwards.
    EXPECT_TRUE(hive->WriteValue(kRunKey, "Marisol", TXRegistryValue::String("\"" + (App / "MARISOL").string() + "\" /tray")));
    UIEnvironment().CloseHives();
    TempHome::Write(H.Home / ".config/autostart/marisol.desktop",
                    "[Desktop Entry]\nType=Application\nExec=" + (App / "marisol").string() + " --tray\n");
    // What the running program leaves behind: its settings and a data folder.
    TempHome::Write(App / "data/cards.db", "db");
    TempHome::Write(H.Home / ".config/Marisol/settings.ini", "[Main]\nLanguage=1050\n");

    // The reversal of a created file is the file's delete item: the run keys know it.
    std::string description = ObjectToXml(*undo);
    for (const TXUIItemPtr& r : reversals) description += ObjectToXml(*r);
    const std::string xml = (H.Dir.Path() / "marisol.xml").string();
    std::ofstream(xml) << description;
    const std::string log = (H.Dir.Path() / "marisol.xui").string();
    // std::system returns 0 only when the log maker ran and exited with status 0.
    EXPECT_EQ(std::system((std::string(XUI_MAKER) + " " + xml + " " + log).c_str()), 0);
    fs::remove(xml);
    return log;
  }

  TempHome H;
  fs::path App;
};

TEST_F(UnwinderTest, UndoesAnInstallationThroughItsDialogAndTouchesNothingElse) {
  // The listing is taken before Install, so everything Install creates has to be gone at the end
  // for the two listings to match.
  const auto before = Listing(H.Dir.Path());
  const std::string log = Install();
  // The icon item in the Marisol group shows up as a desktop entry under the applications folder.
  ASSERT_TRUE(fs::exists(H.Home / ".local/share/applications/Marisol/Marisol.desktop"));
  TXRunningApp running("BrindleMarisolE2E");
  // Waiting for "ready" ensures the helper holds its mutex and window before the uninstaller looks
  // for them.
  ASSERT_EQ(running.ReadLine(), "ready");

  const std::string arg0 = "/opt/brindle/unwinder", arg1 = "/file:" + log, arg2 = "/lg:1050";
  const char* argv[] = {arg0.c_str(), arg1.c_str(), arg2.c_str(), nullptr};
  std::vector<int> percents;
  bool shot = false;
  // This step runs when the uninstall dialog opens. The two steps pushed inside it answer the two
  // boxes that DeleteAllBtn opens, and TearDown checks that both were used.
  PushDialogStep([&](QDialog& d) {
    auto& form = static_cast<TXUninstallDlg&>(d);
    // Croatian from the switch.
    EXPECT_EQ(form.CancelBtn->text().toStdString(), "Odustani");
    EXPECT_EQ(form.WelcomeTitleLabel->text().toStdString(), "Deinstaliranje: Brindle Marisol");
    SaveScreenshot(form, "start-hr");
    form.NextBtn->click();
    // One click on Next goes to page 2, where FilesTree shows two top-level entries.
    EXPECT_EQ(form.PageIndex(), 2);
    EXPECT_EQ(form.FilesTree->topLevelItemCount(), 2);
    SaveScreenshot(form, "finish-hr");
    PushDialogStep([](QDialog& box) { box.findChild<QPushButton*>("Delete")->click(); });
    PushDialogStep([](QDialog& box) { box.findChild<QPushButton*>("Delete")->click(); });
    form.DeleteAllBtn->click();
    EXPECT_EQ(form.FilesTree->topLevelItemCount(), 0);
    form.CancelBtn->click();
  });
  // The hook gets the engine before the run. It reaches the form through the TXEngineDialog link,
  // sets CloseWaitMs, and records every value the progress bar shows.
  const int code = RunUnwinder(3, argv, [&](TXUninstallEngine& engine) {
    auto* link = dynamic_cast<TXEngineDialog*>(engine.Dialog);
    ASSERT_NE(link, nullptr);
    link->Dialog.OnCreateForm = [&](TXUninstallDlg& form) {
      form.CloseWaitMs = 2000;
      form.OnProgressShown = [&](TXUninstallDlg& f) {
        percents.push_back(f.UndoProgressBar->value());
        // shot keeps the screenshot to the first time progress reaches 50 or more.
        if (f.UndoProgressBar->value() >= 50 && !shot) {
          shot = true;
          EXPECT_EQ(f.PageLabel->text().toStdString(), "Deinstaliranje");
          SaveScreenshot(f, "uninstalling-hr");
        }
      };
    };
  });
  EXPECT_EQ(code, 0);
  // The running program was asked to close and closed.
  EXPECT_EQ(running.ReadLine(), "terminate");
  EXPECT_EQ(running.Wait(), 7);
  // The dialog's own steps, the start-up entries, then the items from the last to the first.
  ASSERT_GE(percents.size(), 5u);
  // At least five values are needed, with the first four exactly 1, 1, 2, 0 and the last one 100.
  EXPECT_EQ(std::vector<int>(percents.begin(), percents.begin() + 4), (std::vector<int>{1, 1, 2, 0}));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(shot);

  IXRegistry* hive = UIEnvironment().Hive(false);
  // The installed key and run value are gone, while Keep and the Other key are untouched.
  EXPECT_FALSE(hive->KeyExists("Software\\Brindle\\Marisol"));
  EXPECT_FALSE(hive->ReadValue(kRunKey, "Marisol"));
  EXPECT_TRUE(hive->ReadValue(kRunKey, "Keep"));
  EXPECT_TRUE(hive->ReadValue("Software\\Brindle\\Other", "Name"));
  UIEnvironment().CloseHives();
  // Everything the installation and its program made is gone; nothing else changed.
  EXPECT_EQ(Listing(H.Dir.Path()), before);
}

TEST_F(UnwinderTest, AnUnreadableLogEndsTheRunWithAMessageAndChangesNothing) {
  // The listing is taken after the broken log is written, so the run itself must change nothing.
  const std::string log = TempHome::Write(H.Dir.Path() / "broken.xui", "not a log");
  const auto before = Listing(H.Dir.Path());
  const std::string arg1 = "/file:" + log;
  const char* argv[] = {"/opt/brindle/unwinder", arg1.c_str(), nullptr};
  std::string text;
  PushDialogStep([&](QDialog& box) {
    // qt_msgbox_label is the object name Qt gives a QMessageBox's text label.
    text = box.findChild<QLabel*>("qt_msgbox_label")->text().toStdString();
    EXPECT_EQ(box.windowTitle().toStdString(), "Uninstall");
    box.findChild<QPushButton*>("OK")->click();
  });
  // A log that cannot be read makes RunUnwinder return 1 after the message is confirmed.
  EXPECT_EQ(RunUnwinder(2, argv), 1);
  EXPECT_EQ(text, "The uninstall log " + log + " could not be read.");
  EXPECT_EQ(Listing(H.Dir.Path()), before);
}

}  // namespace
