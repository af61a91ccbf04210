/*
 * Checks the recovery wizard page state over a frame whose widget calls do nothing. A page finds
 * its engine through the owner it is built with. Pages added to the page gear start with no
 * previous or next page, and the gear moves between them by the IDs they hold. TXPage sets PageID
 * after the base constructor has run, so each page carries the ID the test passes in.
 */
#include "recovery/wizard/dr_page_state.h"

#include <gtest/gtest.h>

#include "core/wizard/custom_frame.h"
#include "tests/core/engine/recorder.h"

namespace {

// A frame over the toolkit's widget type, which these tests never need to see.
class TXPlainFrame : public TXCustomFrame<QWidget> {
 public:
  using TXCustomFrame::TXCustomFrame;
  QWidget* Parent = nullptr;

 protected:
  // Records the last parent the frame was given; the align and visibility calls below are ignored,
  // so no real widget tree is needed.
  void WidgetSetParent(QWidget* parent) override { Parent = parent; }
  void WidgetSetAlign(TXAlign) override {}
  void WidgetSetVisible(bool) override {}
};

class TXPage : public TXDRWizardPageState {
 public:
  // The owner goes to the base constructor, which is where the engine lookup tested below is made
  // from.
  TXPage(IXObservable* owner, TXPlainFrame* frame, TXLyxPageID id) : TXDRWizardPageState(owner, frame) {
    PageID = id;
  }
};

TEST(DRPageStateTest, FindsTheRecoveryEngineThroughItsOwner) {
  TXPlainMainLoop loop;
  auto engine = Make<TXLyxEngine>(loop);
  auto frame = Make<TXPlainFrame>(engine.get());
  auto page = Make<TXPage>(engine.get(), frame.get(), TXLyxPageID::wpWelcome);
  EXPECT_EQ(page->Engine, engine.get());

  // A plain TXEngine owner and a null owner both leave Engine null; only the TXLyxEngine owner
  // above is found.
  auto plain = Make<TXEngine>(loop);
  auto other = Make<TXPage>(plain.get(), frame.get(), TXLyxPageID::wpDisk);
  EXPECT_EQ(other->Engine, nullptr);
  auto orphan = Make<TXPage>(nullptr, frame.get(), TXLyxPageID::wpDisk);
  EXPECT_EQ(orphan->Engine, nullptr);
}

TEST(DRPageStateTest, PagesDefaultToNoPageAndTheGearMovesByTheirIds) {
  TXPlainMainLoop loop;
  auto engine = Make<TXLyxEngine>(loop);
  auto frame = Make<TXPlainFrame>(engine.get());
  auto owned = Make<TXLyxWizardPageGear>(engine.get());
  TXLyxWizardPageGear& gear = *owned;
  auto& welcome = gear.AddPage(Make<TXPage>(engine.get(), frame.get(), TXLyxPageID::wpWelcome));
  EXPECT_EQ(welcome.PrevPage, TXLyxPageID::wpNone);
  EXPECT_EQ(welcome.NextPage, TXLyxPageID::wpNone);
  // Set before the gear moves, so Next from the welcome page has a page to go to, and that page is
  // added next.
  welcome.NextPage = TXLyxPageID::wpDisk;
  gear.AddPage(Make<TXPage>(engine.get(), frame.get(), TXLyxPageID::wpDisk));
  TXRecorder changes;
  gear.Subscribe(TXWizardCustomPageChangedAspect::Class, changes.Handler());
  gear.Start();
  gear.Next();
  EXPECT_EQ(gear.Current->PageID, TXLyxPageID::wpDisk);
  // Start and Next each report a page change, so two changes are expected.
  EXPECT_EQ(changes.Seen.size(), 2u);
  // Both pages wrap the same frame, so after Next it is still the visible one.
  EXPECT_TRUE(frame->GetVisible());  // shared by both pages
}

}  // namespace
