/*
 * Tests TXWizardPageGear with three TXTestPage states over two frames. The fixture plays the host
 * window: its page panel is Panel, and a TXObservable window is wired through
 * TXWizardWindowProtocol to a view that records what is set. The window's request, action, next
 * and previous aspects are subscribed to the gear's handlers as a host window does. Recorders
 * capture the window's and the gear's traffic, and OnPageChanged collects the id of each page
 * change. The tests cover the order of enter, leave, show and hide, navigation that changes
 * nothing, cancel and close decisions, resize refusal, data notifications, header and button
 * texts, and re-texting on a language change.
 */
#include "core/wizard/page_gear.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/engine/recorder.h"
#include "tests/core/wizard/test_language.h"
#include "tests/core/wizard/test_wizard.h"

namespace {

using Strings = std::vector<std::string>;
using ID = TXTestPageID;

// Captions for Back, Next and Cancel; the protocol itself adds the "< " and " >" seen in the
// tests.
const TXTestTexts kEnglish = {
    {"$8100257F"_tx, "Back"}, {"$81002000"_tx, "Next"}, {"$8100BEF5"_tx, "Cancel"}};

// Three pages: one -> two -> three; two and three share a frame. The window is wired to
// the gear as a host window is.
class PageGearTest : public ::testing::Test, public IXWizardHost<TXTestPanel> {
 protected:
  // Frames are made before the pages that point at them, and Host is set before pages are added.
  PageGearTest() {
    FrameA = Make<TXTestFrame>(nullptr, Log, "A");
    FrameB = Make<TXTestFrame>(nullptr, Log, "B");
    Gear = Make<TXTestGear>();
    Gear->Host = this;
    One = &Add(FrameA.get(), ID::tpOne, ID::tpNone, ID::tpTwo);
    Two = &Add(FrameB.get(), ID::tpTwo, ID::tpOne, ID::tpThree);
    Three = &Add(FrameB.get(), ID::tpThree, ID::tpTwo, ID::tpNone);
    Protocol.Connect(*Gear);
    Window->Subscribe(TXRequestActionAspect::Class, TXHandler(Gear.get(), &TXTestGear::HandleRequest));
    Window->Subscribe(TXActionAspect::Class, TXHandler(Gear.get(), &TXTestGear::Relay));
    Window->Subscribe(TXActionNextAspect::Class, TXHandler(Gear.get(), &TXTestGear::OnNext));
    Window->Subscribe(TXActionPreviousAspect::Class, TXHandler(Gear.get(), &TXTestGear::OnPrevious));
    Window->SubscribeAll(WindowSeen.Handler());
    Gear->Subscribe(TXActionAspect::Class, GearActions.Handler());
    Gear->Subscribe(TXWizardCustomPageChangedAspect::Class, TXHandler(this, &PageGearTest::OnPageChanged));
  }
  // Some tests reset Gear themselves, hence the check. The protocol is disconnected before the
  // gear goes, and the language is cleared so no texts carry into the next test.
  ~PageGearTest() override {
    if (Gear) Protocol.Disconnect(*Gear);
    Gear.reset();  // page states go before their frames
    ClearLanguage();
  }

  TXTestPanel* GetPagePanel() override { return &Panel; }

  // AddPage takes ownership and returns the stored state; the downcast holds because each page is
  // made as a TXTestPage.
  TXTestPage& Add(TXTestFrame* frame, ID id, ID prev, ID next) {
    return static_cast<TXTestPage&>(Gear->AddPage(Make<TXTestPage>(frame, Log, id, prev, next)));
  }
  void OnPageChanged(IXNotification& n) {
    // The aspect of this notification class is the typed page-changed aspect, which carries the
    // new page's id.
    Changes.push_back(static_cast<TXWizardPageChangedAspect<ID>*>(n.GetAspect())->PageID);
  }
  // Reports tpNone before Start or while no page is current.
  ID CurrentId() const { return Gear->Current != nullptr ? Gear->Current->PageID : ID::tpNone; }

  Strings Log;
  TXTestPanel Panel{"main"};
  TXOwned<TXTestFrame> FrameA, FrameB;
  TXOwned<TXTestGear> Gear;
  TXTestPage *One = nullptr, *Two = nullptr, *Three = nullptr;
  // Window and View are declared before Protocol, which keeps references to both, so they are
  // built first and destroyed after it.
  TXOwned<TXObservable> Window = Make<TXObservable>();
  TXTestWindowView View;
  TXWizardWindowProtocol Protocol{View, *Window};
  TXRecorder WindowSeen, GearActions;
  std::vector<ID> Changes;
};

TEST_F(PageGearTest, StartEntersTheFirstPageThenNextLeavesItInOrder) {
  // Adding a page state hides its frame before any page is entered.
  EXPECT_FALSE(FrameA->GetVisible());  // made invisible by its page state
  Log.clear();
  Gear->Start();
  // Entering runs in this order: the page's enter (from tpNone, logged as 0), the frame's data
  // init and localisation, showing, then entered.
  EXPECT_EQ(Log, (Strings{"page1:enter from 0", "A:init", "A:localize", "A:shown", "page1:entered"}));
  EXPECT_EQ(FrameA->InitSeen, Strings{"TXDialogInitPageDataAspect"});
  EXPECT_EQ(FrameA->WidgetParent, &Panel);
  EXPECT_EQ(FrameA->WidgetAlign, TXAlign::alClient);
  EXPECT_TRUE(One->Active);

  Log.clear();
  Protocol.NextClicked();
  // Leaving first collects the frame's data, then calls leave and hides the frame, and only then
  // enters the next page.
  EXPECT_EQ(Log, (Strings{"A:update", "page1:leave", "A:hidden", "page2:enter from 1", "B:init", "B:localize",
                          "B:shown", "page2:entered"}));
  EXPECT_EQ(FrameA->UpdateSeen, Strings{"TXDialogUpdatePageDataAspect"});
  EXPECT_FALSE(One->Active);
  EXPECT_FALSE(FrameA->WidgetVisible);
  EXPECT_EQ(Changes, (std::vector<ID>{ID::tpOne, ID::tpTwo}));
}

TEST_F(PageGearTest, NextThatMeansStayChangesNothing) {
  struct Case {
    const char* Name;
    ID Next;
  };
  // A Next that names the current page or tpNone must neither leave nor re-enter it nor announce a
  // change.
  for (const Case& c : {Case{"own id", ID::tpTwo}, Case{"default id", ID::tpNone}}) {
    SCOPED_TRACE(c.Name);
    Gear->GoToPage(ID::tpTwo);
    Two->NextPage = c.Next;
    Log.clear();
    Changes.clear();
    Gear->Next();
    EXPECT_EQ(CurrentId(), ID::tpTwo);
    EXPECT_TRUE(Log.empty());  // neither left nor entered again
    EXPECT_TRUE(Changes.empty());
  }
  // An id no page has is a silent no-op too.
  Gear->GoToPage(static_cast<ID>(42));
  EXPECT_EQ(CurrentId(), ID::tpTwo);
}

TEST_F(PageGearTest, NextOnTheLastPageAndWithoutACurrentPageDoNothing) {
  // Without a current page, Next and Previous do nothing.
  Gear->Next();
  Gear->Previous();
  EXPECT_EQ(Gear->Current, nullptr);
  Gear->GoToPage(ID::tpThree);
  Log.clear();
  // Page three's next is tpNone, so Next leaves it in place; Back follows its previous id to two.
  Protocol.NextClicked();
  EXPECT_EQ(CurrentId(), ID::tpThree);
  EXPECT_TRUE(Log.empty());
  Protocol.BackClicked();
  EXPECT_EQ(CurrentId(), ID::tpTwo);
}

TEST_F(PageGearTest, SharedFrameStaysShownBetweenItsPagesAndIsHiddenWithTheLast) {
  Gear->GoToPage(ID::tpTwo);
  // Moving from two to three keeps the shared FrameB visible and inits it once per page entered;
  // it is hidden only when page one is entered.
  Gear->Next();
  EXPECT_TRUE(FrameB->GetVisible());
  EXPECT_EQ(FrameB->InitSeen.size(), 2u);
  Gear->GoToPage(ID::tpOne);
  EXPECT_FALSE(FrameB->GetVisible());
  EXPECT_TRUE(FrameA->GetVisible());
}

TEST_F(PageGearTest, CancelWithATargetPageMovesAndStillLetsTheCancelActionFollow) {
  Gear->GoToPage(ID::tpThree);
  Three->CancelTo = ID::tpOne;
  // CanCancel names page one, so the gear moves there, and the cancel action still follows and is
  // relayed to the gear.
  Protocol.CancelClicked();
  EXPECT_EQ(CurrentId(), ID::tpOne);
  EXPECT_EQ(WindowSeen.Seen, (Strings{"TXRequestActionCancelAspect", "TXActionCancelAspect"}));
  EXPECT_EQ(GearActions.Seen, Strings{"TXActionCancelAspect"});  // relayed for the worker
}

TEST_F(PageGearTest, RefusedCancelStaysAndRaisesNoCancelAction) {
  Gear->GoToPage(ID::tpTwo);
  Two->CancelAllowed = false;
  Two->CancelTo = ID::tpOne;
  // CanCancel refuses, so the target page is ignored and no cancel action is raised.
  Protocol.CancelClicked();
  EXPECT_EQ(CurrentId(), ID::tpTwo);
  EXPECT_EQ(WindowSeen.Seen, Strings{"TXRequestActionCancelAspect"});
  EXPECT_TRUE(GearActions.Seen.empty());
}

TEST_F(PageGearTest, ResizeAndMaximiseAreRefusedUnlessThePageAllowsThem) {
  Gear->Start();
  for (bool resizable : {false, true}) {
    One->Resizable = resizable;
    // Size and maximise requests return the current page's CanResize answer.
    EXPECT_EQ(Protocol.Request(reqSize), resizable);
    EXPECT_EQ(Protocol.Request(reqMaximize), resizable);
  }
  // Other commands are relayed, never refused.
  GearActions.Seen.clear();
  // Subscribed now so the recorder sees only the relayed requests.
  Gear->Subscribe(TXRequestActionAspect::Class, GearActions.Handler());
  EXPECT_TRUE(Protocol.Request(reqMinimize));
  EXPECT_TRUE(Protocol.Request(reqMove));
  EXPECT_EQ(GearActions.Seen, (Strings{"TXRequestActionAspect", "TXRequestActionAspect"}));
}

TEST_F(PageGearTest, ClosingAPageThatMayCloseDirectlyCancelsWorkWithoutAsking) {
  Gear->Start();
  One->CloseDirectly = true;
  One->CancelAllowed = false;
  // A page that may close directly cancels without CanCancel being called, even though it would
  // refuse.
  EXPECT_TRUE(Protocol.Request(reqClose));
  EXPECT_EQ(One->CanCancelCalls, 0);
  EXPECT_EQ(GearActions.Seen, Strings{"TXActionCancelAspect"});
}

TEST_F(PageGearTest, ClosingAnotherPageAsksCanCancelAndIgnoresItsTarget) {
  Gear->GoToPage(ID::tpTwo);
  Two->CancelAllowed = false;
  // Otherwise closing depends on CanCancel, and the page it names is not entered.
  EXPECT_FALSE(Protocol.Request(reqClose));
  EXPECT_TRUE(GearActions.Seen.empty());
  Two->CancelAllowed = true;
  Two->CancelTo = ID::tpOne;
  EXPECT_TRUE(Protocol.Request(reqClose));
  EXPECT_EQ(CurrentId(), ID::tpTwo);
  EXPECT_EQ(GearActions.Seen, Strings{"TXActionCancelAspect"});
}

TEST_F(PageGearTest, GearWideInitAndUpdateDataReachEveryFrameActiveOrNot) {
  Gear->Start();
  // Sent to the gear, the data notification reaches each page state's frame, current or not;
  // FrameB serves two pages, so it sees each notification twice.
  Gear->Notify(*NewNotification<TXDialogInitDataAspect>());
  EXPECT_EQ(FrameA->InitSeen, (Strings{"TXDialogInitPageDataAspect", "TXDialogInitDataAspect"}));
  EXPECT_EQ(FrameB->InitSeen, (Strings{"TXDialogInitDataAspect", "TXDialogInitDataAspect"}));  // two pages
  Gear->Notify(*NewNotification<TXDialogUpdateDataAspect>());
  EXPECT_EQ(FrameB->UpdateSeen.size(), 2u);
}

TEST_F(PageGearTest, APageThatMovesOnWhileEnteredEndsCurrentAndAnnouncedLast) {
  Gear->Start();
  Gear->Next();
  // Page three moves back while it is being entered, so the gear ends on two, and only that final
  // page is announced.
  Three->OnEntered = [this] { Three->Notify(*NewNotification<TXActionPreviousAspect>()); };
  Changes.clear();
  Gear->Next();
  EXPECT_EQ(CurrentId(), ID::tpTwo);
  EXPECT_EQ(Changes, std::vector<ID>{ID::tpTwo});
  EXPECT_TRUE(FrameB->GetVisible());
}

TEST_F(PageGearTest, PagesDriveHeaderButtonsAndModeOfTheWindow) {
  UseLanguage(kEnglish);
  Gear->Start();
  // The second argument shows or hides the progress bar along with the caption.
  One->SetHeader("Scanning...", true);
  EXPECT_EQ(View.Caption, "Scanning...");
  EXPECT_TRUE(View.ProgressVisible);
  View.Progress = 700;
  One->SetHeader("Found", false);
  EXPECT_FALSE(View.ProgressVisible);
  View.Progress = 300;  // progress that arrives while the bar is hidden
  // Showing the bar again resets the progress to 0, dropping what arrived while it was hidden.
  One->SetHeader("Scanning...", true);
  EXPECT_TRUE(View.ProgressVisible);
  EXPECT_EQ(View.Progress, 0);

  One->ShowPrevButton();
  One->ShowNextButton();
  One->ShowCancelButton();
  using B = TXWizardButton;
  EXPECT_EQ(View.Buttons[B::wbPrevious].Caption, "< Back");
  EXPECT_EQ(View.Buttons[B::wbNext].Caption, "Next >");
  EXPECT_EQ(View.Buttons[B::wbCancel].Caption, "Cancel");
  One->SetNextButton("Scan", false);
  EXPECT_TRUE(View.Buttons[B::wbNext].Visible);
  EXPECT_FALSE(View.Buttons[B::wbNext].Enabled);
  One->HidePrevButton();
  EXPECT_FALSE(View.Buttons[B::wbPrevious].Visible);
  // Hiding a button also clears its caption.
  EXPECT_EQ(View.Buttons[B::wbPrevious].Caption, "");

  // Only the control named "Mode" maps to the view; other names change nothing and add no buttons.
  One->SetControl("Mode", "", true, false);
  EXPECT_TRUE(View.ModeVisible);
  One->SetControl("Something", "x", false, false);  // ignored
  EXPECT_TRUE(View.ModeVisible);
  EXPECT_EQ(View.Buttons.size(), 3u);
  One->Notify(*NewNotification<TXWizardHeaderHideAspect>());
  EXPECT_FALSE(View.HeaderVisible);
  One->Notify(*NewNotification<TXWizardHeaderShowAspect>());
  EXPECT_TRUE(View.HeaderVisible);
}

TEST_F(PageGearTest, ALanguageChangeReTextsTheCurrentPagesHeaderAndButtons) {
  UseLanguage(kEnglish);  // no current page: nothing to re-text
  Gear->Start();
  // The header is the text for this id followed by the literal suffix; with the id unknown, only
  // the suffix shows.
  One->SetHeader("$81000001"_tx, "...", true);
  One->ShowPrevButton();
  One->SetNextButton("Scan", true);  // a literal stays as it is
  One->ShowCancelButton();
  One->HideNextButton();
  EXPECT_EQ(View.Caption, "...");  // unknown in this language
  UseLanguage({{"$8100257F"_tx, "Natrag"}, {"$81002000"_tx, "Dalje"}, {"$8100BEF5"_tx, "Odustani"},
               {"$81000001"_tx, "Trazim"}});
  using B = TXWizardButton;
  EXPECT_EQ(View.Caption, "Trazim...");
  EXPECT_TRUE(View.ProgressVisible);
  EXPECT_EQ(View.Buttons[B::wbPrevious].Caption, "< Natrag");
  EXPECT_EQ(View.Buttons[B::wbCancel].Caption, "Odustani");
  // Each button keeps its last state: Next was hidden last, so it stays hidden after re-texting.
  EXPECT_FALSE(View.Buttons[B::wbNext].Visible);  // the last state of each button
  // Pages that are not current set their texts when entered.
  Gear->Next();
  EXPECT_EQ(View.Caption, "Trazim...");
  Two->ShowNextButton();
  EXPECT_EQ(View.Buttons[B::wbNext].Caption, "Dalje >");
}

TEST_F(PageGearTest, FrameNotificationsReachThePageStatesListAndStopWhenTheStateGoes) {
  TXRecorder pageSeen;
  One->SubscribeAll(pageSeen.Handler());
  // Page One subscribes to its frame's notifications, so a click reaches it even before Start.
  FrameA->Click<TXActionHelpAspect>();
  EXPECT_EQ(pageSeen.Seen, Strings{"TXActionHelpAspect"});
  // A frame's Next goes through its page state to the gear.
  Gear->Start();
  FrameA->Click<TXActionNextAspect>();
  EXPECT_EQ(CurrentId(), ID::tpTwo);
  Protocol.Disconnect(*Gear);
  Gear.reset();
  // Once the page state has gone, the click must not reach it, and the frame's observable must
  // still refer to the frame.
  FrameA->Click<TXActionHelpAspect>();  // must not reach the freed page state
  EXPECT_EQ(FrameA->GetObservable().GetObject(), FrameA.get());
}

}  // namespace
