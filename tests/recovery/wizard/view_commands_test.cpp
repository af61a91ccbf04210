/*
 * Tests the view's commands, which open real Qt dialogs. Each dialog is answered by a step pushed
 * beforehand with PushDialogStep, and the fixture clears any leftover steps on teardown. The
 * restore folder check creates missing folders with their parents and refuses, with a message,
 * when a file is in the way, when free space is below the given size, or when the folder lies on
 * the scanned medium. The file and folder commands are checked for the name they propose, the
 * extension they add and the trailing delimiter they append.
 */
#include "recovery/wizard/view_commands.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "toolkit/dialog_script.h"

namespace {

namespace fs = std::filesystem;

class ViewCommandsTest : public ::testing::Test {
 protected:
  ViewCommandsTest() {
    Wizard.AppID = 7000;
    Wizard.AppVer = 500;
    Wizard.AddLanguage(RecovererLgStream().Data.DataStream);
    Wizard.SelectStartLanguage();
  }
  // Leftover steps are cleared so one test's answers cannot reach the next test's dialogs.
  ~ViewCommandsTest() override { ClearDialogSteps(); }

  // Answers the next message box with OK and keeps its text.
  void ExpectMessage() {
    // Keeps the longest label text as the message, then clicks the button named OK.
    PushDialogStep([this](QDialog& dialog) {
      for (auto* label : dialog.findChildren<QLabel*>())
        if (label->text().size() > Message.size()) Message = label->text();
      dialog.findChild<QPushButton*>("OK")->click();
    });
  }

  TXAppWizard Wizard;
  QString Message;
};

TEST_F(ViewCommandsTest, TheRestoreFolderIsCreatedWithItsParentsOrRefusedWithItsName) {
  TempDir dir;
  // A size of 0 needs no free space, so only the folder itself is checked.
  TXDRCheckRestoreFolderCommand made(dir / "a/b/c/", 0);
  made.Execute();
  EXPECT_TRUE(made.Accepted);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));

  WriteFileBytes(dir / "file", {1, 2, 3});
  TXDRCheckRestoreFolderCommand blocked(dir / "file/sub/", 0);
  ExpectMessage();
  blocked.Execute();
  EXPECT_FALSE(blocked.Accepted);
  EXPECT_TRUE(Message.contains(QString::fromStdString(dir / "file/sub/"))) << Message.toStdString();
  // No step is left, so the refusal showed exactly one dialog.
  EXPECT_EQ(PendingDialogSteps(), 0);
}

TEST_F(ViewCommandsTest, FreeSpaceEqualToTheSizeIsEnoughAndOneByteMoreIsNot) {
  TempDir dir;
  fs::create_directories(dir / "small");
  // A tmpfs of 1 MiB gives a small free space; mounting needs privileges, so the test skips when
  // it fails.
  if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
  const int64_t free = FreeSpaceAt(dir / "small");
  ASSERT_GT(free, 0);
  TXDRCheckRestoreFolderCommand enough(dir / "small/out/", free);
  enough.Execute();
  EXPECT_TRUE(enough.Accepted);
  // One byte more than the free space is refused, and the message names the mount point.
  TXDRCheckRestoreFolderCommand tooMuch(dir / "small/out/", FreeSpaceAt(dir / "small") + 1);
  ExpectMessage();
  tooMuch.Execute();
  EXPECT_FALSE(tooMuch.Accepted);
  EXPECT_TRUE(Message.contains(QString::fromStdString(dir / "small"))) << "names the drive";
  ::umount((dir / "small").c_str());
}

// The same medium is found through devices, not names: the card itself, a partition of
// it, or its whole disk when a partition is scanned.
TEST_F(ViewCommandsTest, AFolderOnTheScannedMediumIsRefused) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  TempDir dir;
  WritePartitionedImage(dir / "card.img", 16 << 20, {{2048, 30720}});
  LoopDevice loop(dir / "card.img", true, true);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
  ASSERT_TRUE(FormatExfat(loop.Partition(1)));
  ExfatMount mount(loop.Partition(1), dir / "mnt");
  ASSERT_TRUE(mount.Ok());
  // Both the whole loop device and its first partition count as the same medium as the mounted
  // folder.
  for (const std::string& source : {loop.Path(), loop.Partition(1)}) {
    SCOPED_TRACE(source);
    // The size is 0, so any refusal comes from the medium and not from free space.
    TXDRCheckDiskAndRestoreFolderCommand onCard(source, 0, dir / "mnt/restored/");
    ExpectMessage();
    onCard.Execute();
    EXPECT_FALSE(onCard.Accepted);
    // The check refuses before it creates the folder.
    EXPECT_FALSE(fs::exists(dir / "mnt/restored")) << "nothing is made on the card";
    EXPECT_TRUE(Message.contains(QString::fromStdString(CurrentLanguage().GetText("$8600CFB0"_tx))));
  }
  TXDRCheckDiskAndRestoreFolderCommand elsewhere(loop.Path(), 0, dir / "elsewhere/");
  elsewhere.Execute();
  EXPECT_TRUE(elsewhere.Accepted);
  // An image file has no drive: only the folder check applies.
  TXDRCheckDiskAndRestoreFolderCommand image("", 0, dir / "mnt/fromimage/");
  image.Execute();
  EXPECT_TRUE(image.Accepted);
}

TEST_F(ViewCommandsTest, FileAndFolderQuestions) {
  TempDir dir;
  // A remembered image file that is gone is not proposed again.
  QString proposed = "unset";
  // Reads the file name the dialog proposes, then cancels.
  PushDialogStep([&](QDialog& dialog) {
    proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
    dialog.reject();
  });
  TXDROpenImageFileCommand open(dir / "gone.bin");
  open.Execute();
  EXPECT_TRUE(proposed.isEmpty()) << proposed.toStdString();
  EXPECT_FALSE(open.Accepted);
  EXPECT_TRUE(open.FileName.empty());

  PushDialogStep([&](QDialog& dialog) {
    // The name is given without an extension, and the command adds .bin.
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(dir / "card"));
    dialog.accept();
  });
  TXDRSaveImageFileCommand save(dir / "old.bin");
  save.Execute();
  EXPECT_TRUE(save.Accepted);
  EXPECT_EQ(save.FileName, dir / "card.bin");

  fs::create_directories(dir / "out");
  PushDialogStep([&](QDialog& dialog) {
    auto& files = static_cast<QFileDialog&>(dialog);
    files.setDirectory(QString::fromStdString(dir.Path().string()));
    files.selectFile(QString::fromStdString(dir / "out"));
    dialog.accept();
  });
  TXDRSelectRestoreFolderCommand folder;
  folder.Execute();
  EXPECT_EQ(folder.Folder, dir / "out/") << "with the delimiter the restore joins names with";

  // A rejected dialog leaves Folder empty.
  PushDialogStep([](QDialog& dialog) { dialog.reject(); });
  TXDRSelectRestoreFolderCommand none;
  none.Execute();
  EXPECT_TRUE(none.Folder.empty());
}

}  // namespace
