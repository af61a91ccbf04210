// The card-image road, driven through the window's own buttons: create an image file of a
// card, then parse it and restore its photos.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>

#include "recovery/wizard/image_file_frm.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/wizard/wizard_rig.h"

namespace {

namespace fs = std::filesystem;
using P = TXLyxPageID;

// Builds a 40 MiB FAT32 card holding two photos and attaches it as a loop device; the test is
// skipped when no loop device can be made.
TEST(WizardImageRoad, CreateAnImageFileThenRestoreFromIt) {
  TempDir dir;
  FatBuilder fat({.FatBits = 32, .SizeBytes = 40 << 20});
  fat.AddFolder("DCIM");
  std::vector<std::vector<uint8_t>> photos;
  for (int i = 1; i <= 2; ++i) {
    photos.push_back(BuildJpeg({.Width = 200, .Height = 150, .Header = TestJpegHeader::App1Exif, .Seed = uint32_t(i)}));
    fat.AddFile("DCIM/IMG_000" + std::to_string(i) + ".JPG", photos.back());
  }
  fat.WriteTo(dir / "card.bin");
  LoopDevice loop(dir / "card.bin");
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";

  WizardRig rig;
  // The drive page lists only the loop device, with its size given, so no real drive of the
  // machine is offered.
  rig.View->DiskFrm->DriveLister = [&] {
    TXDriveEntry d;
    d.DevicePath = loop.Path();
    d.SizeBytes = 40 << 20;
    d.Removable = true;
    return std::vector<TXDriveEntry>{d};
  };
  // Index 1 selects advanced mode, whose road leads from the welcome page to the action page.
  rig.Window().ModeComboBox()->setCurrentIndex(1);
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpAction));
  rig.View->ActionFrm->CreateImageButton->click();
  // The save dialog is answered with a name that has no extension; the engine keeps it as
  // copy.bin, as checked below.
  WizardRig::AnswerFile(dir / "copy", "save-dialog");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImageFileDisk));
  EXPECT_EQ(rig.Engine->DataGear().ImageFileName, dir / "copy.bin");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImageFileFinish, 120000));
  EXPECT_EQ(rig.Engine->DataGear().ImageFileResult.Code, 0);
  EXPECT_FALSE(rig.View->ImageFileFrm->LogMemo->toPlainText().isEmpty()) << "the work wrote its log";
  EXPECT_TRUE(rig.View->ImageFileFrm->SaveLogButton->isEnabled());
  // The image holds the card byte for byte (a trailer may follow).
  const std::vector<uint8_t> card = ReadFileBytes(dir / "card.bin");
  std::vector<uint8_t> image = ReadFileBytes(dir / "copy.bin");
  ASSERT_GE(image.size(), card.size());
  // Only the leading card-sized part is compared, because the image may be longer than the card.
  image.resize(card.size());
  EXPECT_TRUE(image == card);

  // Finish returns to the welcome page; parsing the new image restores the photos.
  ASSERT_TRUE(rig.Click(rig.Window().CancelButton(), P::wpWelcome));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpAction));
  rig.View->ActionFrm->ParseImageButton->click();
  WizardRig::AnswerFile(dir / "copy.bin", "open-dialog");
  // Parsing an image skips the drive page and goes straight to the file types page.
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFileTypes));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImages));
  fs::create_directories(dir / "restored");
  WizardRig::AnswerFolder(dir / "restored");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFinish));
  std::vector<std::vector<uint8_t>> restored;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "restored"))
    if (entry.is_regular_file()) restored.push_back(ReadFileBytes(entry.path().string()));
  // Every original photo must appear among the restored files; extra restored files do not fail
  // the test.
  for (const auto& photo : photos) EXPECT_NE(std::find(restored.begin(), restored.end(), photo), restored.end());
}

}  // namespace
