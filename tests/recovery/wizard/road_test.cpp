// The wizard's roads, driven through the window's own buttons against card images, ending
// with restored files that are byte for byte the card's files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <map>

#include "recovery/wizard/file_types_frm.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/wizard/wizard_rig.h"

namespace {

namespace fs = std::filesystem;
using P = TXLyxPageID;

// A FAT32 camera card with three photos, one of them deleted.
struct Card {
  // Three JPEGs of different widths go into DCIM/100CAMERA and IMG_0002 is then deleted on the
  // FAT. Photos still keeps all three, so the tests expect the deleted photo to be restored too.
  explicit Card(const TempDir& dir) : Path(dir / "card.bin") {
    FatBuilder fat({.FatBits = 32, .SizeBytes = 40 << 20});
    fat.AddFolder("DCIM");
    fat.AddFolder("DCIM/100CAMERA");
    for (int i = 1; i <= 3; ++i) {
      std::vector<uint8_t> jpeg =
          BuildJpeg({.Width = 160 + 16 * i, .Height = 120, .Header = TestJpegHeader::App1Exif, .Seed = uint32_t(i)});
      const std::string name = "DCIM/100CAMERA/IMG_000" + std::to_string(i) + ".JPG";
      fat.AddFile(name, jpeg);
      Photos.push_back(std::move(jpeg));
    }
    fat.Delete("DCIM/100CAMERA/IMG_0002.JPG");
    fat.WriteTo(Path);
  }
  std::string Path;
  std::vector<std::vector<uint8_t>> Photos;
};

// Every photo of the card has a restored file with exactly its bytes.
void ExpectRestored(const Card& card, const std::string& folder) {
  std::vector<std::vector<uint8_t>> restored;
  // File names are ignored and only bytes are matched, so a photo may come back under any name or
  // sub folder.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) restored.push_back(ReadFileBytes(entry.path().string()));
  for (size_t i = 0; i < card.Photos.size(); ++i)
    EXPECT_NE(std::find(restored.begin(), restored.end(), card.Photos[i]), restored.end()) << "photo " << i + 1;
}

// The drive page lists only `device`, so the test never touches the machine's drives.
void OnlyDrive(WizardRig& rig, const std::string& device) {
  // The device path is captured by value because the lambda outlives this call.
  rig.View->DiskFrm->DriveLister = [device] {
    TXDriveEntry d;
    d.DevicePath = device;
    d.Name = fs::path(device).filename();
    // The size is given, so the drive frame hides its size controls.
    d.SizeBytes = 40 << 20;
    d.Removable = true;
    d.Label = "CAMERA";
    d.FileSystemName = "FAT32";
    return std::vector<TXDriveEntry>{d};
  };
}

// From the found-files page through restoring to the finish page.
void RestoreInto(WizardRig& rig, const std::string& folder) {
  // The folder is created and set as the folder dialog's answer before Next is clicked; the engine
  // stores it with a trailing slash.
  fs::create_directories(folder);
  WizardRig::AnswerFolder(folder);
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFinish));
  EXPECT_EQ(rig.Engine->DataGear().RestoreResult.Code, 0);
  EXPECT_EQ(rig.Engine->DataGear().RestoreFolder, folder + "/");
  // After restoring, the cancel button reads Finish.
  EXPECT_EQ(rig.Window().CancelButton()->text().toStdString(), "Finish");
}

TEST(WizardRoad, TypicalFromADrive) {
  TempDir dir;
  Card card(dir);
  LoopDevice loop(card.Path);
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  WizardRig rig;
  OnlyDrive(rig, loop.Path());
  EXPECT_TRUE(rig.Window().ModeComboBox()->isVisible());
  // Next reads Start on both the welcome and drive pages, because in typical mode Next on the
  // drive page starts the scan.
  EXPECT_EQ(rig.Window().NextButton()->text().toStdString(), "Start");

  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpDisk));
  EXPECT_FALSE(rig.Window().ModeComboBox()->isVisible());
  EXPECT_EQ(rig.Window().NextButton()->text().toStdString(), "Start") << "typical mode: Next starts the scan";
  EXPECT_EQ(rig.View->DiskFrm->SelectedDrive(), loop.Path());
  EXPECT_TRUE(rig.View->DiskFrm->SizeGroup->isHidden()) << "the drive knows its size";
  EXPECT_EQ(rig.Engine->DataGear().DiskName(), loop.Path());
  EXPECT_EQ(rig.Engine->DataGear().Disk.Unusable, 0);

  // Back returns to the welcome page in typical mode, and Next comes back.
  ASSERT_TRUE(rig.Click(rig.Window().BackButton(), P::wpWelcome));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpDisk));

  // One click runs the whole scan; Visited shows the scanning page passed on the way to the found
  // files.
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImages));
  EXPECT_EQ(rig.Engine->DataGear().ScanResult.Code, 0);
  EXPECT_GE(rig.Engine->DataGear().Files.Count(), 3u);
  EXPECT_EQ(rig.Window().NextButton()->text().toStdString(), "Restore");
  RestoreInto(rig, dir / "restored");
  ExpectRestored(card, dir / "restored");
  const std::vector<P> road{P::wpWelcome, P::wpDisk,   P::wpWelcome,   P::wpDisk,
                            P::wpScanning, P::wpImages, P::wpRestoring, P::wpFinish};
  // Visited lists each page entered, in order, including the back and forth to the welcome page.
  EXPECT_EQ(rig.Visited, road);

  // Finish goes back to the welcome page.
  ASSERT_TRUE(rig.Click(rig.Window().CancelButton(), P::wpWelcome));
}

TEST(WizardRoad, AdvancedFromADriveWithFileTypes) {
  TempDir dir;
  Card card(dir);
  LoopDevice loop(card.Path);
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and loop devices";
  WizardRig rig;
  OnlyDrive(rig, loop.Path());
  rig.Window().ModeComboBox()->setCurrentIndex(1);
  EXPECT_TRUE(rig.Engine->DataGear().AdvancedMode);
  // Advanced mode goes through the action page. With the default action, the drive page leads to
  // the file types page and Next there reads "Next >".
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpAction));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpDisk));
  EXPECT_EQ(rig.Window().NextButton()->text().toStdString(), "Next >");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFileTypes));
  // Back returns to the page the file types were entered from.
  ASSERT_TRUE(rig.Click(rig.Window().BackButton(), P::wpDisk));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFileTypes));
  // Only JPEG is wanted: every other picture type is switched off in the frame.
  TXDRFileTypesFrm& types = *rig.View->FileTypesFrm;
  // Each list holds groups whose children are single types, and only the .jpg child is left
  // checked.
  for (QTreeWidget* list : types.TypeLists)
    for (int g = 0; g < list->topLevelItemCount(); ++g)
      for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(g)->child(i);
        item->setCheckState(0, item->text(0) == ".jpg" ? Qt::Checked : Qt::Unchecked);
      }
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImages));
  // The defaults are the opposite of the expected values, so a missing key would fail the checks
  // below.
  bool jpg = false, mov = true;
  rig.Ini->FileTypes().Get("_jpg", jpg);
  rig.Ini->FileTypes().Get("_mov", mov);
  EXPECT_TRUE(jpg);
  EXPECT_FALSE(mov) << "leaving the page stores the check marks";
  // The scan is limited to the checked extensions.
  EXPECT_EQ(rig.Engine->DataGear().ExtensionList, std::set<std::string>{".jpg"});
  ASSERT_GE(rig.Engine->DataGear().Files.Count(), 3u);
  RestoreInto(rig, dir / "restored");
  ExpectRestored(card, dir / "restored");
}

// The card file itself is opened as the image, so no loop device is needed and this test never
// skips.
TEST(WizardRoad, ScanAnImageFile) {
  TempDir dir;
  Card card(dir);
  WizardRig rig;
  rig.Window().ModeComboBox()->setCurrentIndex(1);
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpAction));
  rig.View->ActionFrm->ParseImageButton->click();
  // The open dialog is answered with the card file; the engine keeps it as ImageFileName with
  // action 2.
  WizardRig::AnswerFile(card.Path, "open-dialog");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFileTypes));
  EXPECT_EQ(rig.Engine->DataGear().ImageFileName, card.Path);
  EXPECT_EQ(rig.Engine->DataGear().Action, 2);
  ASSERT_TRUE(rig.Click(rig.Window().BackButton(), P::wpAction)) << "Back returns to the action page";
  // The remembered name is offered again.
  WizardRig::AnswerFile(card.Path, "open-dialog-again");
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpFileTypes));
  ASSERT_TRUE(rig.Click(rig.Window().NextButton(), P::wpImages));
  ASSERT_GE(rig.Engine->DataGear().Files.Count(), 3u);
  RestoreInto(rig, dir / "restored");
  ExpectRestored(card, dir / "restored");
}

}  // namespace
