#include "toolkit/wizard_frm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "tests/core/engine/recorder.h"
#include "tests/toolkit/demo_wizard.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/dialog_script.h"

namespace {

using P = TXDemoPageID;

class WizardFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWizardTextLookup(&English);
    Wizard = std::make_unique<TXDemoWizard>();
    Wizard->Gear->Subscribe(TXActionCancelAspect::Class, GearActions.Handler());
    Wizard->Window.show();
    Wizard->Gear->Start();
    QApplication::processEvents();
  }
  void TearDown() override {
    Wizard.reset();
    ClearDialogSteps();
    SetWizardTextLookup(nullptr);
  }

  static std::string English(uint32_t id) {
    switch (id) {
      case 0x8100257F: return "Back";
      case 0x81002000: return "Next";
      case 0x8100BEF5: return "Cancel";
      case 0x8100681A: return "Brindle Marisol";
      case 0x81004BE2: return "Select drive";
      case 0x8100503A: return "Scanning";
      case 0x81006FF9: return "Recovery finished";
      case 0x8100ED30: return "About the Program";
      case 0x8200EF6D: return "This program finds lost and deleted photos, videos and sounds on memory cards and "
                              "copies them to a folder of your choice. Insert the card and press Next.";
      case 0x820090F9: return "Select the drive of your memory card or camera";
      case 0x82001FA7: return "Drives are only ever read: nothing is written to the card while it is scanned.";
      case 0x8200BCF5: return "Status";
      case 0x8200BCF6: return "Found files appear here while the scan runs.";
      default: return {};
    }
  }

  TXWizardFrm& Window() { return Wizard->Window; }
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    QApplication::processEvents();
  }

  std::unique_ptr<TXDemoWizard> Wizard;
  TXRecorder GearActions;
};

TEST_F(WizardFrmTest, TheButtonsWalkThePagesAndTheHeaderFollows) {
  TXWizardFrm& w = Window();
  EXPECT_EQ(w.TopPanel()->PageCaption(), "Brindle Marisol");
  EXPECT_FALSE(w.BackButton()->isVisible());
  EXPECT_EQ(w.NextButton()->text(), "Next >");
  EXPECT_TRUE(w.ModeComboBox()->isVisible());
  EXPECT_TRUE(Wizard->Welcome->isVisible());
  EXPECT_FALSE(SaveScreenshot(w, "1-welcome").isEmpty());

  Click(w.NextButton());
  EXPECT_EQ(Wizard->Current(), P::dpChoose);
  EXPECT_FALSE(Wizard->Welcome->isVisible());
  EXPECT_TRUE(Wizard->Choose->isVisible());
  EXPECT_EQ(w.BackButton()->text(), "< Back");
  EXPECT_FALSE(w.ModeComboBox()->isVisible());
  SaveScreenshot(w, "2-choose");

  Click(w.NextButton());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  EXPECT_TRUE(w.TopPanel()->ShowProgress());
  EXPECT_EQ(w.TopPanel()->Progress(), 0);
  w.SetHeaderProgress(400);
  SaveScreenshot(w, "3-work");

  // Cancel asks; Continue keeps the page, Stop goes on to the target page.
  PushDialogStep([](QDialog& d) {
    SaveScreenshot(d, "4-ask");
    d.findChild<QPushButton*>("Continue")->click();
  });
  Click(w.CancelButton());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  EXPECT_TRUE(GearActions.Seen.empty());
  PushDialogStep([](QDialog& d) { d.findChild<QPushButton*>("Stop")->click(); });
  Click(w.CancelButton());
  EXPECT_EQ(Wizard->Current(), P::dpDone);
  EXPECT_EQ(GearActions.Seen, std::vector<std::string>{"TXActionCancelAspect"});
  EXPECT_FALSE(w.TopPanel()->ShowProgress());
  EXPECT_TRUE(Wizard->Work->isVisible());  // shared by the work and done pages
  SaveScreenshot(w, "5-done");

  // Back at the start, a page with progress shows it again from 0.
  Click(w.CancelButton());
  Click(w.NextButton());
  w.SetHeaderProgress(700);
  Click(w.NextButton());
  EXPECT_TRUE(w.TopPanel()->ShowProgress());
  EXPECT_EQ(w.TopPanel()->Progress(), 0);
}

TEST_F(WizardFrmTest, MaximisingIsUndoneOnPagesThatRefuseItAndKeptWhereAllowed) {
  TXWizardFrm& w = Window();
  const QSize size = w.size();
  w.showMaximized();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), size);

  Wizard->Gear->GoToPage(P::dpWork);
  w.showMaximized();
  QApplication::processEvents();
  EXPECT_TRUE(w.isMaximized());
  SaveScreenshot(w, "maximised-work");
}

TEST_F(WizardFrmTest, ARefusedResizeKeepsTheWindowRectangle) {
  TXWizardFrm& w = Window();
  const QSize size = w.size();
  w.resize(800, 600);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(w.size(), size);

  Wizard->Gear->GoToPage(P::dpWork);
  w.resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(800, 600));
  w.SetNormalSize();  // the window's own change needs no permission
  Wizard->Gear->GoToPage(P::dpDone);
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(640, 480));
}

TEST_F(WizardFrmTest, ClosingOnAPageThatMayCloseDirectlyCancelsWorkAndCloses) {
  TXWizardFrm& w = Window();
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(GearActions.Seen, std::vector<std::string>{"TXActionCancelAspect"});
}

TEST_F(WizardFrmTest, ARefusedCloseKeepsTheWindowOpen) {
  TXWizardFrm& w = Window();
  Wizard->Gear->GoToPage(P::dpWork);
  PushDialogStep([](QDialog& d) { d.findChild<QPushButton*>("Continue")->click(); });
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(Wizard->Current(), P::dpWork);
  EXPECT_TRUE(GearActions.Seen.empty());
}

}  // namespace
