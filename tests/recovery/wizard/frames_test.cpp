// The first pages' frames through their own controls.
#include <gtest/gtest.h>

#include <algorithm>

#include <QPushButton>
#include <QRadioButton>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "core/wizard/wizard_aspects.h"
#include "recovery/engine/disk_aspect.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/wizard/action_frm.h"
#include "recovery/wizard/disk_frm.h"
#include "recovery/wizard/image_file_frm.h"
#include "recovery/wizard/lyx_view_gear.h"
#include "recovery/wizard/page_data_aspects.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"
#include "toolkit/qt_main_waker.h"

namespace {

// Fixture shared by the frame tests: an app wizard with the recoverer's language stream loaded, a
// Qt main waker, and an engine built over that waker.
class FramesTest : public ::testing::Test {
 protected:
  // Members, the engine included, are built before this body runs, so the language is selected
  // after the engine exists but before any test body creates a frame.
  FramesTest() {
    Wizard.AppID = 7000;
    Wizard.AppVer = 500;
    Wizard.AddLanguage(RecovererLgStream().Data.DataStream);
    Wizard.SelectStartLanguage();
  }
  TXAppWizard Wizard;
  TXQtMainWaker Waker;
  // Declared after Waker, so the waker is already constructed when the engine is made with it.
  TXOwned<TXLyxEngine> Engine = Make<TXLyxEngine>(Waker);
};

// Holds a plain copy of a disk aspect's fields taken when the notification arrives, so later
// changes to that aspect leave the recorded values as they were.
struct TXDiskSeen {
  std::string Name;
  int64_t Size;
  uint8_t Unusable;
};

// Keeps what a frame raised: `Take` turns the aspect into a value.
template <class A, class V, V (*Take)(const A&)>
class Seen {
 public:
  void Record(IXNotification& n) {
    // The dynamic_cast drops notifications of any other aspect class, and each matching one
    // appends one value, so All keeps them in the order they were raised.
    if (const auto* a = dynamic_cast<const A*>(n.GetAspect())) All.push_back(Take(*a));
  }
  // The handler points at this object, so a Seen has to stay alive as long as the subscription
  // that uses it; the tests keep it for the whole test body.
  TXHandler Handler() { return TXHandler(this, &Seen::Record); }
  std::vector<V> All;
};

TXDiskSeen TakeDisk(const TXDiskAspect& a) { return {a.Name, a.Size, a.Unusable}; }
uint8_t TakeAction(const TXDRSelectedActionAspect& a) { return a.Action; }
using DiskSeen = Seen<TXDiskAspect, TXDiskSeen, &TakeDisk>;
using ActionSeen = Seen<TXDRSelectedActionAspect, uint8_t, &TakeAction>;

// Callers check that All is non-empty first, because back() on an empty vector is undefined.
const TXDiskSeen& LastDisk(DiskSeen& seen) { return seen.All.back(); }

TEST_F(FramesTest, TheDriveFrameReportsItsDriveAndSize) {
  QWidget panel;  // outlives the frame, which it would otherwise delete
  auto frame = Make<TXDRDiskFrm>(Engine.get());
  // The lister returns a single entry whose device path does not exist, so the frame can read no
  // size and reports the drive with Size 0 and Unusable 1.
  frame->DriveLister = [] {
    TXDriveEntry gone;
    gone.DevicePath = "/dev/brindle-no-such-card";
    return std::vector<TXDriveEntry>{gone};
  };
  DiskSeen seen;
  frame->GetObservable().Subscribe(TXDiskAspect::Class, seen.Handler());
  frame->SetVisible(false);
  frame->ShowIn(&panel, TXAlign::alClient);
  ASSERT_FALSE(seen.All.empty()) << "showing the frame reports the drive";
  EXPECT_EQ(LastDisk(seen).Name, "/dev/brindle-no-such-card");
  EXPECT_EQ(LastDisk(seen).Unusable, 1);
  EXPECT_EQ(LastDisk(seen).Size, 0);
  EXPECT_TRUE(frame->SizeGroup->isHidden());

  // A drive that cannot tell its size: the size controls count.
  frame->SizeGroup->show();
  // Index 12 of the predefined list gives 4813 MiB, the same value PredefinedSizeBytes(12) returns
  // in the disk size test.
  frame->SizeList->setCurrentIndex(12);
  EXPECT_EQ(LastDisk(seen).Size, 4813LL * 1048576);
  // Choosing the custom size disables the predefined list. With unit index 1 the texts below are
  // read as gigabytes, matching CustomSizeBytes with Gigabytes set.
  frame->CustomButton->setChecked(true);
  EXPECT_FALSE(frame->SizeList->isEnabled());
  frame->UnitList->setCurrentIndex(1);
  struct Case {
    const char* Text;
    int64_t Size;
    bool Unusable;
  };
  // "1.5" and "2.5" both give 2 << 30 bytes, while "-8" and "1e30" are rejected and report 0.
  // Unusable stays set in every case because the device itself is missing.
  for (const Case& c : {Case{"1.5", 2LL << 30, true}, Case{"2.5", 2LL << 30, true}, Case{"-8", 0, true},
                        Case{"1e30", 0, true}}) {
    frame->CustomEdit->setText(c.Text);
    EXPECT_EQ(LastDisk(seen).Size, c.Size) << c.Text;
    EXPECT_EQ(LastDisk(seen).Unusable != 0, c.Unusable) << c.Text;  // the drive itself is gone
  }
  // After a rejected custom text, ReportedSize gives -1 even though the notified size is 0.
  EXPECT_EQ(frame->ReportedSize(), -1);
}

TEST_F(FramesTest, TheActionFrameReportsItsChoiceOnLeavingEvenWithoutAClick) {
  auto frame = Make<TXDRActionFrm>(Engine.get());
  ActionSeen seen;
  frame->GetObservable().Subscribe(TXDRSelectedActionAspect::Class, seen.Handler());
  auto leave = NewNotification<TXDialogUpdatePageDataAspect>();
  // Leaving the page reports the current choice, action 0, even though no button was clicked.
  frame->ProcessUpdateDataNotification(*leave);
  ASSERT_EQ(seen.All.size(), 1u);
  EXPECT_EQ(seen.All[0], 0);
  // A click reports at once, without waiting for the page to be left: the parse-image button gives
  // action 2.
  frame->ParseImageButton->click();
  ASSERT_EQ(seen.All.size(), 2u);
  EXPECT_EQ(seen.All[1], 2);
}

TEST_F(FramesTest, TheImageFileFrameKeepsAndSavesItsLog) {
  auto frame = Make<TXDRImageFileFrm>(Engine.get());
  auto save = NewNotification<TXDRDialogInitPageDataSaveAspect>();
  // A save notification with its default Value disables saving the log; setting Value to 1 below
  // enables it again.
  frame->ProcessInitDataNotification(*save);
  EXPECT_FALSE(frame->SaveLogButton->isEnabled()) << "not while the work runs";
  // The saved file must hold exactly the bytes of these literals, non-ASCII letters included, one
  // line each ended by a newline.
  for (const char* text : {"Creating the card image file", "Cluster 7 of 9 could not be read: äöü"}) {
    auto line = NewNotification<TXLogStringAspect>();
    line->GetAspect()->Text = text;
    frame->ProcessLogString(*line);
  }
  save->GetAspect()->Value = 1;
  frame->ProcessInitDataNotification(*save);
  EXPECT_TRUE(frame->SaveLogButton->isEnabled());
  TempDir dir;
  ASSERT_TRUE(frame->SaveLog(dir / "log.txt"));
  const std::string expected = "Creating the card image file\nCluster 7 of 9 could not be read: äöü\n";
  EXPECT_EQ(ReadFileBytes(dir / "log.txt"), std::vector<uint8_t>(expected.begin(), expected.end()));
  // Saving into a folder that does not exist reports failure.
  EXPECT_FALSE(frame->SaveLog(dir / "missing/log.txt"));
  auto clear = NewNotification<TXLogClearAspect>();
  frame->ProcessLogClear(*clear);
  EXPECT_TRUE(frame->LogMemo->toPlainText().isEmpty());
}

}  // namespace

namespace {

TEST(IconListsTest, OneEntryPerTypeNameAtTheirSizes) {
  auto gear = Make<TXDRVCLViewGear>();
  // With 192, the small icons come out at 22x16 and the large icons and thumbnails at 144x144, one
  // pair for each entry in IconTypes.
  gear->BuildIconLists(192);
  // Three leading entries, the first 73 types, then the types added since.
  ASSERT_EQ(gear->IconTypes.size(), 3 + TableExtensions().size());
  ASSERT_EQ(gear->SmallIcons.size(), gear->IconTypes.size());
  ASSERT_EQ(gear->LargeIcons.size(), gear->IconTypes.size());
  EXPECT_EQ(gear->ThumbnailSize, QSize(144, 144));
  for (const QImage& icon : gear->SmallIcons) EXPECT_EQ(icon.size(), QSize(22, 16));
  for (const QImage& icon : gear->LargeIcons) EXPECT_EQ(icon.size(), QSize(144, 144));
  // The kinds look different: a picture, a video and a sound entry.
  const size_t video = 3 + 46, audio = video + 17;
  EXPECT_EQ(gear->IconTypes[3], ".jpg");
  EXPECT_NE(gear->LargeIcons[3], gear->LargeIcons[video]);
  EXPECT_NE(gear->LargeIcons[video], gear->LargeIcons[audio]);
  EXPECT_NE(gear->SmallIcons[0], gear->SmallIcons[1]) << "the two sort arrows";
  // Types added later take their kind's picture, wherever they stand.
  const auto at = [&](const char* type) {
    // Returns IconTypes.size() when the type is absent, so the ASSERT_LT below proves that .m2ts
    // is present.
    return static_cast<size_t>(std::find(gear->IconTypes.begin(), gear->IconTypes.end(), type) - gear->IconTypes.begin());
  };
  ASSERT_LT(at(".m2ts"), gear->IconTypes.size());
  EXPECT_EQ(gear->LargeIcons[at(".m2ts")], gear->LargeIcons[video]);
  // .heic takes the same large icon as .jpg at index 3.
  EXPECT_EQ(gear->LargeIcons[at(".heic")], gear->LargeIcons[3]);
}

}  // namespace
