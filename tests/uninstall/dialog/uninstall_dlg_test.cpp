/*
 * Runs the real uninstall dialog, page by page, over a fake engine that deletes a list of real
 * files in a temporary folder. Each test runs once per language: 9 and 1050, named English and
 * Croatian by the instantiation at the end. Clicks on modal boxes are scripted with
 * PushDialogStep. Steps are used in the order they were pushed, and TearDown fails the test if any
 * step was never used. A step that clicks a button which opens a message box must push that box's
 * answer before it clicks. The file locks in the fixture let a test pretend the application is
 * running by claiming one of the mutex names.
 */
#include "uninstall/dialog/uninstall_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "apps/unwinder/lang/unwinder_lang.h"
#include "core/language/app_wizard.h"
#include "core/language/lg.h"
#include "core/language/text_format.h"
#include "core/object/string_list.h"
#include "platform/single_instance.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/dialog_script.h"

namespace fs = std::filesystem;

namespace {

// Looks the text up in whichever language the fixture selected, so expectations follow the current
// test parameter.
std::string Tx(TXTextID id) { return CurrentLanguage().GetText(id); }

// An engine over a list of real files: the uninstall removes them from the last to the
// first and reports progress as the uninstaller does; the running test is the lock.
class TXFileListEngine : public IXUninstallDlgEngine {
 public:
  explicit TXFileListEngine(IXInstanceLocks& locks) : Locks_(locks) {}

  // The dialog reads this through AppInfo. Tests change it before they construct
  // TXUninstallDialog.
  TXUninstallAppInfo Info;
  // The files are deleted from the back of the list, so the progress percentages are tied to their
  // positions in the list.
  std::vector<std::string> Files;
  std::function<void()> OnClose;
  // These counters let tests prove whether the dialog asked the application to close or started an
  // uninstall at all.
  int CloseRequests = 0;
  int Uninstalls = 0;

  TXUninstallAppInfo AppInfo() override { return Info; }
  TXUninstallProgressEvent GetProgress() override { return Progress_; }
  void SetProgress(TXUninstallProgressEvent progress) override { Progress_ = std::move(progress); }
  // Info.Mutex holds one name per line, and the application counts as running if any non-empty
  // name is currently held in Locks_. The test with two names relies on this.
  bool IsApplicationRunning() override {
    TXStringList names;
    names.SetText(Info.Mutex);
    for (const std::string& name : names.Lines)
      if (!name.empty() && Locks_.IsHeld(name)) return true;
    return false;
  }
  void CloseApplication() override {
    ++CloseRequests;
    if (OnClose) OnClose();
  }
  // The result is only the outcome of the last removal, which is the first file in the list. A
  // missing file makes fs::remove return false without throwing, because the error_code overload
  // is used.
  bool Uninstall(bool) override {
    ++Uninstalls;
    bool ok = false;
    for (size_t i = Files.size(); i-- > 0;) {
      // With two files, i=1 reports lround(1*100/2)=50 and i=0 reports 100. With 200 files the
      // first report would be lround(0.5)=1, and the max lifts it to 2.
      const int percent = std::max(2, static_cast<int>(std::lround((Files.size() - i) * 100.0 / Files.size())));
      if (Progress_) Progress_(6, percent, "Deleting " + Files[i]);
      std::error_code ec;
      ok = fs::remove(Files[i], ec);
    }
    return ok;
  }

 private:
  IXInstanceLocks& Locks_;
  TXUninstallProgressEvent Progress_;
};

// Built on first use and then shared by every test, so both language packs are loaded only once
// per process.
TXAppWizard& Languages() {
  static TXAppWizard* wizard = [] {
    auto* w = new TXAppWizard;
    w->AppID = 112;
    w->AppVer = 500;
    w->AddLanguage(UnwinderLgEnStream().Data.DataStream);
    w->AddLanguage(UnwinderLgHrStream().Data.DataStream);
    return w;
  }();
  return *wizard;
}

// The returned step can save a screenshot and copy the text of the message box label, found by
// Qt's object name for it. It then clicks the button with the given object name. text is captured
// as a pointer, so the string must outlive the step.
TXDialogStep Answer(const char* button, QString screenshot = {}, std::string* text = nullptr) {
  return [=](QDialog& box) {
    if (!screenshot.isEmpty()) SaveScreenshot(box, screenshot);
    if (text != nullptr)
      if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) *text = label->text().toStdString();
    auto* b = box.findChild<QPushButton*>(button);
    // A missing button fails the step here rather than leaving the modal box open.
    ASSERT_NE(b, nullptr) << button;
    b->click();
  };
}

class UninstallDlgTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    // Steps left over from an earlier test are cleared first, so they cannot answer this test's
    // boxes.
    ClearDialogSteps();
    ASSERT_TRUE(Languages().SelectLanguageID(GetParam()));
    fs::create_directories(Dir.Path() / "app/data/logs");
    fs::create_directories(Dir.Path() / "app/cache");
    fs::create_directories(Dir.Path() / "locks");
    std::ofstream(Dir / "app/program") << "p";
    std::ofstream(Dir / "app/readme.txt") << "r";
    std::ofstream(Dir / "app/data/logs/today.log") << "l";
    std::ofstream(Dir / "app/cache/thumb.db") << "t";
    Engine.Info.Title = "Brindle Marisol";
    Engine.Info.Folder = Dir / "app";
    Engine.Info.MutexTitle = "Brindle Marisol";
    Engine.Info.optCleanFolders = true;
    // "never-made" is never created, so it checks that a missing clean folder is skipped. Only
    // program and readme.txt are engine files, which leaves data and cache as the leftovers.
    Engine.Info.CleanFolders = {Dir / "app/data", Dir / "app/never-made", Dir / "app/cache"};
    Engine.Files = {Dir / "app/program", Dir / "app/readme.txt"};
  }
  void TearDown() override {
    EXPECT_EQ(PendingDialogSteps(), 0);
    ClearDialogSteps();
  }
  // Screenshots are named by page and language, so both runs of a test keep their own images.
  QString Shot(const char* page) const { return QStringLiteral("%1-%2").arg(page, GetParam() == 9 ? "en" : "hr"); }

  // Dir is declared first, so it is built before Locks and Engine use its path and destroyed after
  // them.
  TempDir Dir;
  TXFlockInstanceLocks Locks{Dir / "locks/"};
  TXFileListEngine Engine{Locks};
};

TEST_P(UninstallDlgTest, WalksThePagesUninstallsAndDeletesTheChosenLeftovers) {
  TXUninstallDialog dialog(Engine);
  bool shotRunning = false;
  std::vector<int> percents;
  // OnCreateForm hooks each form the dialog builds. Through it the test watches every progress
  // update while the uninstall runs.
  dialog.OnCreateForm = [&](TXUninstallDlg& form) {
    form.OnProgressShown = [&](TXUninstallDlg& f) {
      percents.push_back(f.UndoProgressBar->value());
      EXPECT_EQ(f.PageIndex(), 1);
      EXPECT_FALSE(f.NextBtn->isVisible());
      EXPECT_FALSE(f.CancelBtn->isEnabled());
      // With two files the engine reports 50 while deleting readme.txt. shotRunning makes sure the
      // screenshot and the label checks run only once.
      if (f.UndoProgressBar->value() == 50 && !shotRunning) {
        shotRunning = true;
        // The section label shows the engine's description with a leading space added.
        EXPECT_EQ(f.SectionLabel->text().toStdString(), " Deleting " + Dir / "app/readme.txt");
        EXPECT_EQ(f.PageLabel->text().toStdString(), Tx("$810081C6"_tx));
        SaveScreenshot(f, Shot("uninstalling"));
      }
    };
  };
  PushDialogStep([&](QDialog& d) {
    auto& form = static_cast<TXUninstallDlg&>(d);
    EXPECT_EQ(form.windowTitle().toStdString(), Tx("$8100681A"_tx));
    EXPECT_EQ(dialog.Caption(), Tx("$8100681A"_tx));
    EXPECT_EQ(form.PageIndex(), 0);
    EXPECT_EQ(form.PageLabel->text().toStdString(), Tx("$81005DFB"_tx));
    EXPECT_EQ(form.WelcomeTitleLabel->text().toStdString(), Tx("$810081C6"_tx) + ": Brindle Marisol");
    EXPECT_NE(form.WelcomeDefaultLabel->text().toStdString().find(Dir / "app"), std::string::npos);
    EXPECT_EQ(form.NextBtn->text().toStdString(), Tx("$81002000"_tx) + " >");
    EXPECT_EQ(form.CancelBtn->text().toStdString(), Tx("$8100BEF5"_tx));
    SaveScreenshot(form, Shot("start"));

    // The click runs the whole uninstall before it returns, which is why the files can be checked
    // right after it.
    form.NextBtn->click();
    EXPECT_FALSE(fs::exists(Dir / "app/program"));
    EXPECT_FALSE(fs::exists(Dir / "app/readme.txt"));
    EXPECT_EQ(form.PageIndex(), 2);
    EXPECT_EQ(form.PageLabel->text().toStdString(), Tx("$81006F61"_tx));
    EXPECT_EQ(form.CancelBtn->text().toStdString(), Tx("$810048F4"_tx));
    EXPECT_TRUE(form.CancelBtn->isEnabled());
    EXPECT_FALSE(form.NextBtn->isVisible());
    EXPECT_EQ(form.FinishLabel->text().toStdString(), Tx("$82002CF2"_tx));
    // The folder that was never made adds no node.
    ASSERT_EQ(form.FilesTree->topLevelItemCount(), 2);
    EXPECT_EQ(form.FilesTree->topLevelItem(0)->text(0).toStdString(), Dir / "app/data");
    // Roots() still lists all three configured folders, even though only two of them produced a
    // node.
    EXPECT_EQ(form.FilesTree->Roots().size(), 3u);
    EXPECT_TRUE(form.FilesTree->isVisible());
    SaveScreenshot(form, Shot("finish"));

    // Delete All asks once per existing folder: data is deleted, cache is kept.
    std::string question;
    // The two answers are used in order: the first box, for data, gets Delete, and the second, for
    // cache, gets Cancel.
    PushDialogStep(Answer("Delete", Shot("delete-question"), &question));
    PushDialogStep(Answer("Cancel"));
    form.DeleteAllBtn->click();
    EXPECT_EQ(question, FormatLgText("$86005777"_tx, Dir / "app/data"));
    EXPECT_FALSE(fs::exists(Dir / "app/data"));
    EXPECT_TRUE(fs::exists(Dir / "app/cache/thumb.db"));
    // Only the cache node is left, because the data node was removed along with its folder.
    ASSERT_EQ(form.FilesTree->topLevelItemCount(), 1);

    // Delete on a file removes the file and its node.
    form.FilesTree->setCurrentItem(form.FilesTree->NodeOf(Dir / "app/cache/thumb.db"));
    form.DeleteBtn->click();
    EXPECT_FALSE(fs::exists(Dir / "app/cache/thumb.db"));
    EXPECT_EQ(form.FilesTree->NodeOf(Dir / "app/cache/thumb.db"), nullptr);

    // A folder removed by hand meanwhile: Delete All asks nothing.
    fs::remove_all(Dir / "app/cache");
    // This step fails if any box appears. It must still be pending afterwards, and it is cleared
    // so that TearDown does not count it.
    PushDialogStep([](QDialog&) { ADD_FAILURE() << "asked about a folder that is gone"; });
    form.DeleteAllBtn->click();
    EXPECT_EQ(PendingDialogSteps(), 1);
    ClearDialogSteps();

    form.CancelBtn->click();
  });
  EXPECT_EQ(dialog.Execute(), QDialog::Rejected);
  EXPECT_TRUE(shotRunning);
  // Engine reports can never be below 2 because of the max in Uninstall, so the first recorded
  // value of 1 comes from the form itself.
  EXPECT_EQ(percents.front(), 1);
  EXPECT_EQ(percents.back(), 100);
  // Info.Mutex is empty here, so IsApplicationRunning finds no lock and no close is requested.
  EXPECT_EQ(Engine.CloseRequests, 0);
  // After Execute returns, the dialog no longer holds a form.
  EXPECT_EQ(dialog.Form(), nullptr);
}

// Turning off optCleanFolders hides the leftover tree and its buttons, and the leftover data stays
// on disk while the program file is removed.
TEST_P(UninstallDlgTest, WithoutCleanFoldersTheFinishPageHidesTheTree) {
  Engine.Info.optCleanFolders = false;
  TXUninstallDialog dialog(Engine);
  PushDialogStep([&](QDialog& d) {
    auto& form = static_cast<TXUninstallDlg&>(d);
    form.NextBtn->click();
    EXPECT_EQ(form.FinishLabel->text().toStdString(), Tx("$8200BABC"_tx));
    EXPECT_FALSE(form.FilesTree->isVisible());
    EXPECT_FALSE(form.DeleteBtn->isVisible());
    EXPECT_FALSE(form.DeleteAllBtn->isVisible());
    SaveScreenshot(form, Shot("finish-clean"));
    form.CancelBtn->click();
  });
  dialog.Execute();
  EXPECT_TRUE(fs::exists(Dir / "app/data/logs/today.log"));
  EXPECT_FALSE(fs::exists(Dir / "app/program"));
}

TEST_P(UninstallDlgTest, CancelOnTheFirstPageUninstallsNothing) {
  TXUninstallDialog dialog(Engine);
  PushDialogStep([](QDialog& d) { static_cast<TXUninstallDlg&>(d).CancelBtn->click(); });
  EXPECT_EQ(dialog.Execute(), QDialog::Rejected);
  EXPECT_EQ(Engine.Uninstalls, 0);
  EXPECT_TRUE(fs::exists(Dir / "app/program"));
}

TEST_P(UninstallDlgTest, ARunningApplicationWithoutWindowsIsNotAskedAndCancelKeepsEverything) {
  // Claiming the lock makes the fake engine report the application as running. No window title is
  // set, so the dialog must not try to close anything.
  Engine.Info.Mutex = "Local\\BrindleMarisolTest";
  auto held = Locks.Claim(Engine.Info.Mutex);
  ASSERT_NE(held, nullptr);
  TXUninstallDialog dialog(Engine);
  std::string message;
  PushDialogStep([&](QDialog& d) {
    // The answer is pushed before the Next click because the still-running box opens during that
    // click.
    PushDialogStep(Answer("Cancel", Shot("still-running"), &message));
    static_cast<TXUninstallDlg&>(d).NextBtn->click();
  });
  EXPECT_EQ(dialog.Execute(), QDialog::Rejected);
  // The message is formatted with the application title twice, once from Title and once from
  // MutexTitle, which are equal here.
  EXPECT_EQ(message, FormatLgText("$86003E97"_tx, "Brindle Marisol", "Brindle Marisol"));
  EXPECT_EQ(Engine.CloseRequests, 0);
  EXPECT_EQ(Engine.Uninstalls, 0);
  EXPECT_TRUE(fs::exists(Dir / "app/program"));
}

// Only the second of the two newline-separated names is held, which checks that every line is
// tested.
TEST_P(UninstallDlgTest, ARunningApplicationIsAskedToCloseAndOKTestsAgain) {
  Engine.Info.Mutex = "Local\\BrindleOther\nLocal\\BrindleMarisolTest";
  Engine.Info.WndTitle = "Brindle Marisol";
  auto held = Locks.Claim("Local\\BrindleMarisolTest");
  ASSERT_NE(held, nullptr);
  // The first request is ignored; the application closes while the message is up.
  TXUninstallDialog dialog(Engine);
  dialog.OnCreateForm = [](TXUninstallDlg& form) { form.CloseWaitMs = 20; };
  std::vector<std::string> labels;
  // This assignment replaces the hook set just above, so it is the one in effect. CloseWaitMs of
  // 20 keeps the wait after the close request short.
  dialog.OnCreateForm = [&](TXUninstallDlg& form) {
    form.CloseWaitMs = 20;
    form.OnProgressShown = [&](TXUninstallDlg& f) { labels.push_back(f.SectionLabel->text().toStdString()); };
  };
  PushDialogStep([&](QDialog& d) {
    PushDialogStep([&](QDialog& box) {
      // The lock is released while the box is open, so the check that runs after OK finds the
      // application gone and the uninstall goes ahead.
      held.reset();
      Answer("OK")(box);
    });
    auto& form = static_cast<TXUninstallDlg&>(d);
    form.NextBtn->click();
    EXPECT_EQ(form.PageIndex(), 2);
    form.CancelBtn->click();
  });
  dialog.Execute();
  EXPECT_EQ(Engine.CloseRequests, 1);
  EXPECT_EQ(Engine.Uninstalls, 1);
  ASSERT_GE(labels.size(), 2u);
  // The second label shown during the run names the application being waited for.
  EXPECT_EQ(labels[1], " " + Tx("$8100121E"_tx) + " Brindle Marisol");
  EXPECT_FALSE(fs::exists(Dir / "app/program"));
}

TEST_P(UninstallDlgTest, AHomeFolderInTheLeftoversIsAskedAboutButNeverDeleted) {
  // A log that names the home folder as a leftover: the answer Delete must not empty it.
  const char* saved = std::getenv("HOME");
  // The original HOME is kept so it can be put back after the dialog, before the expectations.
  // Later tests then see the real value.
  const std::string savedHome = saved != nullptr ? saved : "";
  fs::create_directories(Dir.Path() / "home/Documents");
  std::ofstream(Dir / "home/Documents/letter.txt") << "dear";
  ::setenv("HOME", (Dir / "home").c_str(), 1);
  // The trailing slash checks that the home folder is recognised even when the log writes it in
  // that form.
  Engine.Info.CleanFolders = {Dir / "home/"};
  TXUninstallDialog dialog(Engine);
  std::string failure;
  PushDialogStep([&](QDialog& d) {
    auto& form = static_cast<TXUninstallDlg&>(d);
    form.NextBtn->click();
    PushDialogStep(Answer("Delete"));
    PushDialogStep(Answer("OK", Shot("delete-failed"), &failure));
    form.DeleteAllBtn->click();
    // The refused folder keeps its node, so the tree still offers it.
    EXPECT_EQ(form.FilesTree->topLevelItemCount(), 1);
    form.CancelBtn->click();
  });
  dialog.Execute();
  saved != nullptr ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
  // The failure box gets the path exactly as the log gave it, trailing slash included.
  EXPECT_EQ(failure, FormatLgText("$8600593B"_tx, Dir / "home/"));
  EXPECT_TRUE(fs::exists(Dir / "home/Documents/letter.txt"));
}

// The test names use the language instead of the raw id, for example English for 9.
INSTANTIATE_TEST_SUITE_P(Languages, UninstallDlgTest, ::testing::Values(9u, 1050u),
                         [](const auto& info) { return info.param == 9 ? "English" : "Croatian"; });

}  // namespace
