// The read-error window driven through its own buttons, alone and as the
// engine's asker while a card image is being written.
#include "recovery/wizard/cluster_error_frm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "core/object/aspects.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/engine/work_commands.h"
#include "tests/fixtures/fault_device.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/qt_main_waker.h"

namespace {

// The recoverer's language is loaded and selected once for the whole suite, because the label
// texts compared below come from it.
class ClusterErrorFrmTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TXAppWizard w;
    w.AppID = 7000;
    w.AppVer = 500;
    ASSERT_TRUE(w.AddLanguage(RecovererLgStream().Data.DataStream));
    ASSERT_TRUE(w.SelectLanguage(0));
  }
};

// Builds the question with the earlier choice; the fixed numbers reappear in the expected labels,
// cluster 1234 of 62500 at 32768 bytes each, and 25 is the skip count kept when nothing is typed.
TXDRClusterErrorDialog Question(uint8_t previous) {
  TXDRClusterErrorDialog q;
  q.Choice = previous;
  q.SkipCount = 25;
  q.ClusterNumber = 1234;
  q.ClusterCount = 62500;
  q.ClusterSize = 32768;
  return q;
}

// Drives the shown window once the modal loop runs.
void Then(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace

TEST_F(ClusterErrorFrmTest, ShowsTheQuestionAndAnswersWhatWasClicked) {
  struct Case {
    const char* Page;
    uint8_t Previous;
    const char* Preselected;
    const char* Click;  // radio button, or null
    const char* Typed;  // into the skip count, or null
    uint8_t Choice;
    int64_t SkipCount;
  };
  // Previous picks the preselected radio button; typing a count turns the answer into SkipMany
  // (SkipOne preselected plus "40" gives ceSkipMany, 40), and non-numeric text leaves a skip count
  // of 1.
  const Case cases[] = {
      {"ignore-all", ceNotAsked, "IgnoreAll", nullptr, nullptr, ceIgnoreAll, 25},
      {"skip-many", ceSkipMany, "SkipMany", nullptr, nullptr, ceSkipMany, 25},
      {"typed-count", ceSkipOne, "SkipOne", nullptr, "40", ceSkipMany, 40},
      {"not-a-number", ceIgnoreAll, "IgnoreAll", "SkipMany", "many", ceSkipMany, 1},
      {"finish", ceSkipOne, "SkipOne", "Finish", nullptr, ceFinish, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    TXDRClusterErrorDialog q = Question(c.Previous);
    TXDRClusterErrorWindowAsker asker;
    std::string preselected;
    QString first, second;
    // OnShown receives the open window; the queued step reads the checked button and labels before
    // clicking anything, so `preselected` reflects only Previous.
    asker.OnShown = [&](TXDRClusterErrorFrm& w) {
      Then([&] {
        for (QRadioButton* b : w.findChildren<QRadioButton*>())
          if (b->isChecked()) preselected = b->objectName().toStdString();
        first = w.ClusterLabel->text();
        second = w.SizeLabel->text();
        if (c.Click) w.findChild<QRadioButton*>(c.Click)->click();
        if (c.Typed) {
          w.SkipCountEdit->selectAll();
          QTest::keyClicks(w.SkipCountEdit, c.Typed);
        }
        SaveScreenshot(w, c.Page);
        w.OKButton->click();
      });
    };
    // Ask returns once OK is clicked and writes the window's answer back into q's Choice and
    // SkipCount.
    asker.Ask(q);
    EXPECT_EQ(preselected, c.Preselected);
    EXPECT_EQ(q.Choice, c.Choice);
    EXPECT_EQ(q.SkipCount, c.SkipCount);
    EXPECT_EQ(first, "Cluster 1234 of 62500 could not be read.");
    EXPECT_EQ(second, "(cluster size: 32768 bytes)");
  }
}

// The copy thread waits while the window, in the main thread, asks.
TEST_F(ClusterErrorFrmTest, TheEngineAsksThroughTheWindowWhileImaging) {
  // The waker is handed to the engine so the copy thread can reach the main thread, where the
  // window has to be shown.
  TXQtMainWaker waker;
  TXOwned<TXCustomDRIni> ini = Make<TXCustomDRIni>();
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(*ini, waker);
  TXDRClusterErrorWindowAsker asker;
  int asked = 0;
  // `asked` counts the times the window opened; each failed read is expected to open it once, and
  // SkipOne then lets imaging go on.
  asker.OnShown = [&](TXDRClusterErrorFrm& w) {
    ++asked;
    Then([&] {
      w.SkipOneButton->click();
      w.OKButton->click();
    });
  };
  engine->SetClusterErrorAsker(&asker);

  const std::vector<uint8_t> bytes = ImageLayout(64 << 10, 2).Bytes();
  class Drive : public TXCustomDiskIO {
   public:
    explicit Drive(const std::vector<uint8_t>& bytes) {
      auto device = std::make_unique<TXFaultDevice>(std::make_unique<TXMemoryDevice>(bytes));
      // Two 4096-byte failing ranges, each one cluster at ClusterSize 4096, so the engine is
      // expected to ask exactly twice.
      device->FailRange(8192, 4096);
      device->FailRange(40960, 4096);
      DiskInfo.TotalBytes = DiskInfo.Size = static_cast<int64_t>(bytes.size());
      DiskInfo.ClusterSize = 4096;
      Stream_ = std::make_unique<TXBufDiskStream>("/dev/faulty", std::move(device), DiskInfo, 4096);
    }
  } drive(bytes);
  TempDir dir;
  QEventLoop loop;
  struct Ended {
    QEventLoop* Loop;
    void Done(IXNotification&) { Loop->quit(); }
  } ended{&loop};
  engine->ViewGear().Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(&ended, &Ended::Done));
  TXDRWorkerGear& gear = engine->WorkerGear();
  gear.Data->Source = &drive;
  auto command = MakeCounted<TXDRCreateDiskImageWorkCommand>(TXCountMode::cmCounted);
  command->Gear = &gear;
  command->SourceName = dir / "card.bin";
  gear.ExecuteCommand(*command);
  // The main thread keeps handling events here, which is where the window is shown while the copy
  // thread waits for the answer.
  loop.exec();
  engine->ViewGear().UnsubscribeObject(&ended);
  // The subscription and the Source pointer are dropped before `drive` and `ended` leave scope at
  // the end of the test.
  gear.Data->Source = nullptr;
  EXPECT_EQ(engine->DataGear().ImageFileResult.Code, 0);
  EXPECT_EQ(asked, 2);
  EXPECT_GT(std::filesystem::file_size(dir / "card.bin"), bytes.size());
  // The asker is detached before it is destroyed at the end of the test.
  engine->SetClusterErrorAsker(nullptr);
}
