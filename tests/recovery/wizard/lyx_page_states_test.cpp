/*
 * Tests the wizard's page states with no real window. Each page runs over a plain frame whose
 * widget hooks do nothing, a scripted UI answers the pages' questions, and the engine is built
 * over a plain main loop. Pages react to notifications raised on their frames and move with the
 * gear's Next, Previous and GoToPage. Any work a page would start is only recorded by the aspect's
 * class name, because the requests are never relayed. The file also checks WorkEndMove, which maps
 * a work's name and result code to a page move, and the disk size helpers.
 */
#include "recovery/wizard/lyx_page_states.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/wizard/custom_frame.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/wizard/disk_size.h"

namespace {

using P = TXLyxPageID;

// Frame whose widget hooks do nothing, so pages can be built and shown with no Qt widget
// placement.
class TXPlainFrame : public TXCustomFrame<QWidget> {
 public:
  using TXCustomFrame::TXCustomFrame;

 protected:
  void WidgetSetParent(QWidget*) override {}
  void WidgetSetAlign(TXAlign) override {}
  void WidgetSetVisible(bool) override {}
};

// Answers the pages' questions from queues and records what they showed.
class TXScriptedUI : public IXLyxWizardUI {
 public:
  std::vector<std::string> Messages;
  // Answers are taken front first, and an empty queue answers false.
  std::deque<bool> StopAnswers, ExitAnswers;
  // Left unset, every save and open file dialog counts as cancelled.
  std::optional<std::string> FileAnswer;
  std::string FolderAnswer;
  // Value returned by CheckDiskAndRestoreFolder; the drive and size it was asked about are kept in
  // the two fields below.
  bool FolderCheck = true;
  std::string CheckedDrive;
  // Stays -1 until a check runs, so a test can tell whether a check happened.
  int64_t CheckedSize = -1;
  int Closed = 0, Terminated = 0, Disconnected = 0;

  void ShowMessage(const std::string& text, TXLyxMsgIcon) override { Messages.push_back(text); }
  bool AskStop(const std::string& text) override { return Answer(text, StopAnswers); }
  bool AskExit(const std::string& text, const std::string&) override { return Answer(text, ExitAnswers); }
  bool SaveImageFile(std::string& name) override { return File(name); }
  bool OpenImageFile(std::string& name) override { return File(name); }
  std::string SelectRestoreFolder() override { return FolderAnswer; }
  bool CheckDiskAndRestoreFolder(const std::string& drive, int64_t size, const std::string&) override {
    CheckedDrive = drive;
    CheckedSize = size;
    return FolderCheck;
  }
  void DiskDisconnected() override { ++Disconnected; }
  void SetNormalSize() override {}
  void Maximize() override {}
  void CloseMainWindow() override { ++Closed; }
  void TerminateApplication() override { ++Terminated; }

 private:
  bool Answer(const std::string& text, std::deque<bool>& answers) {
    // The question's text is recorded too, so Messages counts questions as well as plain messages.
    Messages.push_back(text);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  // The save and open dialogs share FileAnswer.
  bool File(std::string& name) {
    if (!FileAnswer) return false;
    name = *FileAnswer;
    return true;
  }
};

// The product's pages over one plain frame each, on an engine whose work never starts.
class PageStatesTest : public ::testing::Test {
 protected:
  // Pages share frames by index: the drive and image-file-drive pages both sit on frame 2, and the
  // scanning and found-files pages on frame 5. Start runs last, once every page is in the gear.
  PageStatesTest() {
    // The ini is reset before the engine is created from it.
    Ini->Reset();
    Engine = CreateLyxEngine(*Ini, Loop);
    for (int i = 0; i < 11; ++i) Frames.push_back(Make<TXPlainFrame>(Engine.get()));
    Add<TXLyxWelcomeWizardPageState>(0);
    Add<TXLyxActionWizardPageState>(1);
    Add<TXLyxDiskWizardPageState>(2);
    Add<TXLyxImageFileDiskWizardPageState>(2);
    Add<TXLyxImageFileWizardPageState>(3);
    Add<TXLyxImageFileFinishWizardPageState>(3);
    Add<TXLyxFileTypesWizardPageState>(4);
    Scanning = &Add<TXLyxScanningWizardPageState>(5);
    Images = &Add<TXLyxImagesWizardPageState>(5);
    Add<TXLyxRestoringWizardPageState>(6);
    Add<TXLyxFinishWizardPageState>(7);
    Gear.Start();
  }

  template <class S>
  S& Add(int frame) {
    // AddPage returns the base page, so the result is cast back to the type just made.
    S& s = static_cast<S&>(Gear.AddPage(Make<S>(Engine.get(), Frames[static_cast<size_t>(frame)].get())));
    s.UI = &UI;
    // What would start work; unrelayed here, so nothing starts.
    s.Subscribe(TXDRAction::Class, TXHandler(this, &PageStatesTest::Started));
    return s;
  }
  // Records the aspect's class name, for example TXDRActionDeepScan when a scan would start.
  void Started(IXNotification& n) { StartedWork.push_back(std::string(n.GetAspect()->ClassOf().Name)); }
  TXDRDataGear& Data() { return Engine->DataGear(); }
  P Page() const { return Gear.Current->PageID; }
  // Returns whether the gear let the cancel through; a refused request leaves the page where it
  // is.
  bool Cancel() {
    auto request = NewNotification<TXRequestActionCancelAspect>();
    Gear.HandleRequest(*request);
    return !request->GetAspect()->Refused;
  }
  // Each file gets one extent from offset 0 of length size, and the sizes of the selected files
  // add up for the restore folder check.
  void Found(const std::string& name, int64_t size, bool selected) {
    TXDRFileItem& f = Data().Files.Add();
    f.Name = name;
    f.Extents.Add(0, size);
    f.Selected = selected;
  }

  TXPlainMainLoop Loop;
  TXOwned<TXLyxIni> Ini = Make<TXLyxIni>();
  TXOwned<TXLyxEngine> Engine;
  std::vector<TXOwned<TXPlainFrame>> Frames;
  // Declared before Gear, so the reference binds to an already constructed gear.
  TXOwned<TXLyxWizardPageGear> GearOwner = Make<TXLyxWizardPageGear>(nullptr);
  TXLyxWizardPageGear& Gear = *GearOwner;
  TXScriptedUI UI;
  TXLyxScanningWizardPageState* Scanning = nullptr;
  TXLyxImagesWizardPageState* Images = nullptr;
  std::vector<std::string> StartedWork;
};

TEST_F(PageStatesTest, TypicalModeGoesFromWelcomeToTheDriveAndStraightToTheScan) {
  // Action is set to 2 first to show that typical mode resets it to 0 on reaching the drive page.
  // The second Next from the drive page then goes straight to scanning and requests a deep scan.
  Data().Action = 2;
  Gear.Next();
  EXPECT_EQ(Page(), P::wpDisk);
  EXPECT_EQ(Data().Action, 0) << "typical mode restores from a drive";
  Gear.Previous();
  EXPECT_EQ(Page(), P::wpWelcome);
  Gear.Next();
  Gear.Next();
  EXPECT_EQ(Page(), P::wpScanning);
  EXPECT_EQ(StartedWork, std::vector<std::string>{"TXDRActionDeepScan"});
}

TEST_F(PageStatesTest, AdvancedModeChoosesTheRoadByTheAction) {
  Data().AdvancedMode = true;
  Gear.Next();
  ASSERT_EQ(Page(), P::wpAction);
  // The frame reports "create an image file"; a cancelled save dialog stays.
  auto chosen = NewNotification<TXDRSelectedActionAspect>();
  // Action 1 creates an image file. With FileAnswer unset the save dialog counts as cancelled, so
  // the gear stays on the action page.
  chosen->GetAspect()->Action = 1;
  Frames[1]->GetObservable().Notify(*chosen);
  EXPECT_EQ(Data().Action, 1);
  Gear.Next();
  EXPECT_EQ(Page(), P::wpAction);
  UI.FileAnswer = "/tmp/card.bin";
  Gear.Next();
  EXPECT_EQ(Page(), P::wpImageFileDisk);
  EXPECT_EQ(Data().ImageFileName, "/tmp/card.bin");

  // An unreadable drive cannot be imaged.
  auto disk = NewNotification<TXDiskAspect>();
  disk->GetAspect()->Name = "/dev/nothing";
  // An unusable drive keeps the gear on the page and shows exactly one message.
  disk->GetAspect()->Unusable = 1;
  Frames[2]->GetObservable().Notify(*disk);
  Gear.Next();
  EXPECT_EQ(Page(), P::wpImageFileDisk);
  ASSERT_EQ(UI.Messages.size(), 1u);
  disk->GetAspect()->Unusable = 0;
  Frames[2]->GetObservable().Notify(*disk);
  Gear.Next();
  EXPECT_EQ(Page(), P::wpImageFile);
  EXPECT_EQ(StartedWork, std::vector<std::string>{"TXDRActionImageFile"});
  // Cancel asks; Continue keeps the work going.
  UI.StopAnswers = {false, true};
  EXPECT_FALSE(Cancel());
  EXPECT_TRUE(Cancel());
}

// The file types page is entered from the action page with action 2 and from the drive page with
// action 0, and Back returns to whichever page it was entered from.
TEST_F(PageStatesTest, FileTypesBackReturnsWhereTheUserCameFrom) {
  Data().AdvancedMode = true;
  Gear.Next();
  auto chosen = NewNotification<TXDRSelectedActionAspect>();
  chosen->GetAspect()->Action = 2;
  Frames[1]->GetObservable().Notify(*chosen);
  UI.FileAnswer = "/tmp/card.bin";
  Gear.Next();
  ASSERT_EQ(Page(), P::wpFileTypes);
  Gear.Previous();
  EXPECT_EQ(Page(), P::wpAction);
  chosen->GetAspect()->Action = 0;
  Frames[1]->GetObservable().Notify(*chosen);
  Gear.Next();
  ASSERT_EQ(Page(), P::wpDisk);
  Gear.Next();
  ASSERT_EQ(Page(), P::wpFileTypes);
  Gear.Previous();
  EXPECT_EQ(Page(), P::wpDisk);
}

TEST_F(PageStatesTest, LeavingTheFoundFilesNeedsACheckedFileAndAnAcceptedFolder) {
  Found("A.JPG", 1000, false);
  Found("B.JPG", 3000, false);
  // Files are added before the jump. With none found, the jump goes back to the action page
  // instead, as a later test shows.
  Gear.GoToPage(P::wpImages);
  ASSERT_EQ(Page(), P::wpImages);
  Gear.Next();
  EXPECT_EQ(Page(), P::wpImages);
  ASSERT_EQ(UI.Messages.size(), 1u);
  EXPECT_EQ(UI.Messages[0], "Please select at least one file to restore!");

  Data().Files[0].Selected = true;
  Data().Files[1].Selected = true;
  Gear.Next();  // no folder chosen
  EXPECT_EQ(Page(), P::wpImages);
  UI.FolderAnswer = "/tmp/out/";
  UI.FolderCheck = false;
  Data().Disk.Name = "/dev/sdz";
  Gear.Next();
  EXPECT_EQ(Page(), P::wpImages);
  EXPECT_EQ(UI.CheckedDrive, "/dev/sdz");
  // The checked size is the sum of the selected files: 1000 + 3000 = 4000.
  EXPECT_EQ(UI.CheckedSize, 4000);
  // An image file has no drive to protect.
  Data().Action = 2;
  UI.FolderCheck = true;
  Gear.Next();
  EXPECT_EQ(Page(), P::wpRestoring);
  EXPECT_EQ(UI.CheckedDrive, "");
  EXPECT_EQ(Data().RestoreFolder, "/tmp/out/");
}

// Cancel on the found-files page asks whether to exit, and only a yes terminates the application.
TEST_F(PageStatesTest, ExitFromTheFoundFilesNeedsTheTickedBox) {
  Found("A.JPG", 10, true);
  Gear.GoToPage(P::wpImages);
  UI.ExitAnswers = {false};
  EXPECT_FALSE(Cancel());
  EXPECT_EQ(UI.Terminated, 0);
  UI.ExitAnswers = {true};
  EXPECT_TRUE(Cancel());
  EXPECT_EQ(UI.Terminated, 1);
}

TEST_F(PageStatesTest, NothingFoundReturnsToTheActionPage) {
  int told = 0;
  Engine->NothingFoundHook = [&] { ++told; };
  Gear.GoToPage(P::wpImages);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Page(), P::wpAction);
}

// Only the scanning and found-files pages report that they can resize.
TEST_F(PageStatesTest, OnlyTheScanAndFoundFilesPagesResize) {
  for (const auto& page : Gear.Pages)
    EXPECT_EQ(page->CanResize(), page->PageID == P::wpScanning || page->PageID == P::wpImages)
        << static_cast<int>(page->PageID);
}

TEST(WorkEndMoveTest, ReadErrorsReturnToTheDriveOrFoundFiles) {
  struct Case {
    const char* Name;
    int32_t Code;
    P GoTo;
    bool Next, Disconnected;
  };
  // Code 11 for DeepScan sends the gear to the drive page and code 44 for Restore to the
  // found-files page, both flagging a disconnect. The success codes shown, and ImageFile even with
  // 44, move on with Next. An unknown name neither moves nor flags.
  const Case cases[] = {
      {"DeepScan", 0, P::wpNone, true, false},   {"Scan", 1, P::wpNone, true, false},
      {"DeepScan", 11, P::wpDisk, false, true},  {"Restore", 0, P::wpNone, true, false},
      {"Restore", 44, P::wpImages, false, true}, {"ImageFile", 44, P::wpNone, true, false},
      {"Other", 0, P::wpNone, false, false},
  };
  for (const Case& c : cases) {
    const TXWorkEndMove m = WorkEndMove(c.Name, c.Code);
    EXPECT_EQ(m.GoTo, c.GoTo) << c.Name << c.Code;
    EXPECT_EQ(m.Next, c.Next) << c.Name << c.Code;
    EXPECT_EQ(m.Disconnected, c.Disconnected) << c.Name << c.Code;
  }
}

TEST(DiskSizeTest, PredefinedAndCustomSizes) {
  // Index 0 gives 8 MiB and index 18 gives 0.
  EXPECT_EQ(PredefinedSizeBytes(12), 4813LL * 1048576);  // "4.7 GB"
  EXPECT_EQ(PredefinedSizeBytes(0), 8LL * 1048576);
  EXPECT_EQ(PredefinedSizeBytes(18), 0);
  struct Case {
    const char* Text;
    bool Gigabytes;
    std::optional<int64_t> Bytes;
  };
  // A comma is read as the decimal separator and spaces are trimmed, so " 3,5 " in megabytes gives
  // 4 MiB. Negative, non-finite, non-numeric and empty texts are rejected, as are 0.4 and 99999999
  // gigabytes, while 16384 gigabytes is still accepted.
  const Case cases[] = {
      {"1.5", true, 2LL << 30}, {"2.5", true, 2LL << 30}, {"8", false, 8LL << 20}, {" 3,5 ", false, 4LL << 20},
      {"-8", true, {}},         {"1e30", true, {}},       {"nan", true, {}},       {"inf", true, {}},
      {"abc", false, {}},       {"", false, {}},          {"0.4", true, {}},       {"99999999", true, {}},
      {"16384", true, 16384LL << 30},
  };
  for (const Case& c : cases) EXPECT_EQ(CustomSizeBytes(c.Text, c.Gigabytes), c.Bytes) << c.Text;
  EXPECT_EQ(GigabytesText(0), "0.00");
}

}  // namespace
