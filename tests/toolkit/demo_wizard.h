// A small wizard in a real window, so the page machinery runs before the programs' own
// windows exist: four pages, three frames, the window wired as a host window is.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "core/wizard/page_gear.h"
#include "toolkit/artwork.h"
#include "toolkit/frame.h"
#include "toolkit/message_box.h"
#include "toolkit/wizard_frm.h"

// dpNone marks a missing Back or Next link and is the default Cancel target.
enum class TXDemoPageID { dpNone, dpWelcome, dpChoose, dpWork, dpDone };

// A frame with a group box, an icon and a text; texts come from `TextIds`.
class TXDemoFrm : public TXFrame {
 public:
  // Lays out a group box holding the icon and a word-wrapped body, with a picture label below that
  // takes the remaining height; the group title and body stay empty until Localize fills them.
  TXDemoFrm(IXObservable* engine, const QString& icon, uint32_t groupText, uint32_t bodyText)
      : TXFrame(engine), GroupText(groupText), BodyText(bodyText) {
    setContentsMargins(8, 12, 8, 8);
    Group = new QGroupBox(this);
    Group->setObjectName("Group");
    Icon = new QLabel(Group);
    // The icon is drawn once here at 32x32 and is not changed by a language change.
    Icon->setPixmap(ThemeIcon(icon).pixmap(32, 32));
    Body = new QLabel(Group);
    Body->setObjectName("Body");
    Body->setWordWrap(true);
    auto* row = new QHBoxLayout(Group);
    row->addWidget(Icon, 0, Qt::AlignTop);
    row->addWidget(Body, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Group);
    Picture = new QLabel(this);
    Picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(Picture, 1);
  }

  // Shows one of the named pictures below the group box.
  void ShowPicture(const QString& name) { Picture->setPixmap(QPixmap::fromImage(::Picture(name, {}, devicePixelRatioF()))); }

  // Language text ids that Localize reads for the group title and the body.
  uint32_t GroupText, BodyText;
  QGroupBox* Group;
  QLabel* Icon;
  QLabel* Body;
  QLabel* Picture;
  // Counts Localize calls, so a test can tell whether a language change reached this frame.
  int Localized = 0;

 protected:
  // Reads both texts again from whatever language is current at the time of the call.
  void Localize() override {
    ++Localized;
    Group->setTitle(QString::fromStdString(CurrentLanguage().GetText(GroupText)));
    Body->setText(QString::fromStdString(CurrentLanguage().GetText(BodyText)));
  }
};

using TXDemoState = TXWizardPageState<TXDemoPageID, QWidget>;
using TXDemoGear = TXWizardPageGear<TXDemoPageID, QWidget>;

// A page with the usual header and buttons; the test sets its answers.
class TXDemoPage : public TXDemoState {
 public:
  // The links are what Enter consults for Back and Next; a dpNone link hides that button.
  TXDemoPage(TXDemoFrm* frame, TXDemoPageID id, TXDemoPageID prev, TXDemoPageID next, uint32_t header,
             std::string suffix, bool progress)
      : TXDemoState(nullptr, frame), Header(header), Suffix(std::move(suffix)), Progress(progress) {
    PageID = id;
    PrevPage = prev;
    NextPage = next;
  }

  // The header: a language text and what follows it.
  uint32_t Header;
  // Shown after the header text, e.g. header "Scanning" with suffix "..." reads "Scanning...".
  std::string Suffix;
  // Whether the header shows a progress bar while this page is current.
  bool Progress;
  // Answered as is by CanCloseDirectly.
  bool CloseDirectly = false;
  // Answered as is by CanResize.
  bool Resizable = false;
  // Asks Stop/Continue before allowing Cancel.
  bool AskBeforeCancel = false;
  // Pages where work runs move on by themselves: no Next button.
  bool NextButton = true;
  // Page the gear goes to when CanCancel allows the cancel.
  TXDemoPageID CancelTo = TXDemoPageID::dpNone;

  // Sets the header and buttons on every entry: Back only with a previous link, Next only with a
  // next link and NextButton set, Cancel always; the mode control's flag is true only on the
  // welcome page.
  void Enter(TXDemoPageID) override {
    SetHeader(Header, Suffix, Progress);
    SetControl("Mode", {}, PageID == TXDemoPageID::dpWelcome, true);
    if (PrevPage == TXDemoPageID::dpNone) HidePrevButton(); else ShowPrevButton();
    if (NextPage == TXDemoPageID::dpNone || !NextButton) HideNextButton(); else ShowNextButton();
    ShowCancelButton();
  }
  // Only a Stop answer (mrYes) lets the cancel go on; Continue, or closing the box, returns false
  // with toPage unchanged.
  bool CanCancel(TXDemoPageID& toPage) override {
    if (AskBeforeCancel &&
        MessageBox(nullptr, "Brindle Marisol", "Do you really want to stop?", TXMsgIcon::miQuestion,
                   TXMsgButtons::mbStopContinue)
                .Result != TXModalResult::mrYes)
      return false;
    toPage = CancelTo;
    return true;
  }
  bool CanCloseDirectly() override { return CloseDirectly; }
  bool CanResize() override { return Resizable; }
};

// Builds four pages over three frames and wires the window to the gear the way a host window is
// wired.
class TXDemoWizard {
 public:
  TXDemoWizard() {
    Welcome = Make<TXDemoFrm>(nullptr, "drive-removable-media", "$8100ED30"_tx, "$8200EF6D"_tx);
    Choose = Make<TXDemoFrm>(nullptr, "dialog-information", "$820090F9"_tx, "$82001FA7"_tx);
    Work = Make<TXDemoFrm>(nullptr, "image-x-generic", "$8200BCF5"_tx, "$8200BCF6"_tx);
    Welcome->ShowPicture("start");
    Gear = Make<TXDemoGear>();
    // The host is set before any page is added, so pages can reach the window.
    Gear->Host = &Window;
    using P = TXDemoPageID;
    WelcomePage = &Add(Welcome.get(), P::dpWelcome, P::dpNone, P::dpChoose, "$8100681A"_tx, "", false);
    ChoosePage = &Add(Choose.get(), P::dpChoose, P::dpWelcome, P::dpWork, "$81004BE2"_tx, "", false);
    // No previous link, so Back stays hidden while work runs.
    WorkPage = &Add(Work.get(), P::dpWork, P::dpNone, P::dpDone, "$8100503A"_tx, "...", true);
    // The done page reuses the Work frame, so that frame stays visible from work to done.
    DonePage = &Add(Work.get(), P::dpDone, P::dpNone, P::dpNone, "$81006FF9"_tx, "!", false);
    WelcomePage->CloseDirectly = true;
    ChoosePage->CancelTo = P::dpWelcome;
    WorkPage->AskBeforeCancel = true;
    WorkPage->NextButton = false;
    WorkPage->CancelTo = P::dpDone;
    WorkPage->Resizable = true;
    DonePage->CancelTo = P::dpWelcome;

    Window.ModeComboBox()->addItems({"Typical (easy recovery)", "Advanced mode"});
    // Window requests, actions and Next/Previous reach the gear through these subscriptions; the
    // destructor undoes them.
    Window.Protocol().Connect(*Gear);
    TXObservable& w = Window.Observable();
    w.Subscribe(TXRequestActionAspect::Class, TXHandler(Gear.get(), &TXDemoGear::HandleRequest));
    w.Subscribe(TXActionAspect::Class, TXHandler(Gear.get(), &TXDemoGear::Relay));
    w.Subscribe(TXActionNextAspect::Class, TXHandler(Gear.get(), &TXDemoGear::OnNext));
    w.Subscribe(TXActionPreviousAspect::Class, TXHandler(Gear.get(), &TXDemoGear::OnPrevious));
  }
  // Disconnects and unsubscribes first, so no window handler still points to the gear when it is
  // destroyed.
  ~TXDemoWizard() {
    Window.Protocol().Disconnect(*Gear);
    Window.Observable().UnsubscribeObject(Gear.get());
    Gear.reset();
  }

  // The gear takes ownership of the new page; the cast back holds because a TXDemoPage was just
  // made.
  TXDemoPage& Add(TXDemoFrm* frame, TXDemoPageID id, TXDemoPageID prev, TXDemoPageID next, uint32_t header,
                  const char* suffix, bool progress) {
    return static_cast<TXDemoPage&>(
        Gear->AddPage(Make<TXDemoPage>(frame, id, prev, next, header, suffix, progress)));
  }
  // dpNone before Start or whenever no page is current.
  TXDemoPageID Current() const { return Gear->Current ? Gear->Current->PageID : TXDemoPageID::dpNone; }

  // Frames first: the window's panel hands them back when it goes.
  TXOwned<TXDemoFrm> Welcome, Choose, Work;
  // Declared after the frames, so it is destroyed before them.
  TXWizardFrm Window;
  TXOwned<TXDemoGear> Gear;
  TXDemoPage *WelcomePage, *ChoosePage, *WorkPage, *DonePage;
};
