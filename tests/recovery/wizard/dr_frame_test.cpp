/*
 * A sample frame and a welcome page are plugged into a real wizard window to check how a recovery
 * frame is placed. The frame keeps the engine it is given, or null, and carries margins of 8, 12,
 * 8, 8. Once the page gear starts, the frame must be moved into the window's main panel and fill
 * it, with its label filling the space inside the margins. The page's Enter sets the buttons, and
 * the Exit text shows it ran.
 */
#include "recovery/wizard/dr_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "recovery/wizard/dr_page_state.h"
#include "tests/toolkit/screenshot.h"
#include "toolkit/qt_main_waker.h"
#include "toolkit/wizard_frm.h"

namespace {

class TXSampleFrm : public TXCustomDRFrame {
 public:
  explicit TXSampleFrm(IXObservable* engine) : TXCustomDRFrame(engine) {
    auto* layout = new QVBoxLayout(this);
    Label = new QLabel(this);
    Label->setObjectName("Sample");
    Label->setAlignment(Qt::AlignCenter);
    Label->setStyleSheet("background: #dfe8ee;");
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label);
  }
  QLabel* Label;

 protected:
  // Only this override sets the label's text.
  void Localize() override { Label->setText("A recovery frame fills the page panel inside its margins."); }
};

class TXSamplePage : public TXDRWizardPageState {
 public:
  TXSamplePage(IXObservable* owner, TXSampleFrm* frame) : TXDRWizardPageState(owner, frame) {
    PageID = TXLyxPageID::wpWelcome;
  }
  // Sets the header and the buttons each time the page is entered; the test confirms this through
  // the cancel button's "Exit" text.
  void Enter(TXLyxPageID) override {
    SetHeader("Brindle Marisol", false);
    HidePrevButton();
    SetNextButton("Next >", true);
    SetCancelButton("Exit");
  }
};

TEST(DRFrameTest, FindsItsEngineAndFillsThePagePanelInsideItsMargins) {
  TXQtMainWaker waker;
  auto engine = Make<TXLyxEngine>(waker);
  auto frame = Make<TXSampleFrm>(engine.get());
  EXPECT_EQ(frame->Engine, engine.get());
  EXPECT_EQ(frame->contentsMargins(), QMargins(8, 12, 8, 8));
  EXPECT_EQ(Make<TXSampleFrm>(nullptr)->Engine, nullptr);

  TXWizardFrm window(engine.get());
  // Made, not on the stack: its destruction hook unregisters its language callback.
  auto owned = Make<TXLyxWizardPageGear>(engine.get());
  TXLyxWizardPageGear& gear = *owned;
  gear.Host = &window;
  window.Protocol().Connect(gear);
  gear.AddPage(Make<TXSamplePage>(engine.get(), frame.get()));
  window.show();
  gear.Start();
  // Processing events lets the layout place the widgets before their geometry is compared.
  QApplication::processEvents();
  EXPECT_EQ(frame->parentWidget(), window.MainPanel());
  EXPECT_EQ(frame->geometry(), window.MainPanel()->rect());
  EXPECT_EQ(frame->Label->geometry(), frame->contentsRect());
  EXPECT_EQ(window.CancelButton()->text(), "Exit");
  SaveScreenshot(window, "welcome");
  // Disconnects the gear before `owned` and `window` are destroyed at the end of the test.
  window.Protocol().Disconnect(gear);
}

}  // namespace
