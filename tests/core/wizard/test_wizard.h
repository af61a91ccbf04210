// A wizard without a window toolkit: a plain panel, a frame over it, configurable pages,
// and a window view that records what the protocol sets.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/wizard/custom_frame.h"
#include "core/wizard/page_gear.h"
#include "core/wizard/wizard_window.h"

// Stands for the toolkit's parent control.
struct TXTestPanel {
  std::string Name;
};

// tpNone is 0 and the pages are 1 to 3, so the log shows "page1" and "enter from 0" when no page
// came before.
enum class TXTestPageID { tpNone, tpOne, tpTwo, tpThree };

// A frame that writes its life cycle into a shared log.
class TXTestFrame : public TXCustomFrame<TXTestPanel> {
 public:
  // The engine may be null, and the log is held by reference, so it must outlive the frame.
  TXTestFrame(IXObservable* engine, std::vector<std::string>& log, std::string name)
      : TXCustomFrame(engine), Log(log), Name(std::move(name)) {}

  std::vector<std::string>& Log;
  std::string Name;
  // These fields record what the base asks of the widget; WidgetVisible starts true until the base
  // hides it.
  TXTestPanel* WidgetParent = nullptr;
  TXAlign WidgetAlign = TXAlign::alNone;
  bool WidgetVisible = true;
  // Each entry is the class name of the received aspect, letting tests tell page-level data
  // notifications from dialog-wide ones.
  std::vector<std::string> InitSeen, UpdateSeen;

  void ProcessInitDataNotification(IXNotification& n) override {
    InitSeen.emplace_back(n.GetAspect()->ClassOf().Name);
    Add("init");
  }
  void ProcessUpdateDataNotification(IXNotification& n) override {
    UpdateSeen.emplace_back(n.GetAspect()->ClassOf().Name);
    Add("update");
  }
  // Raises an action on the frame's observable, as a button of the frame would.
  template <class A>
  void Click() {
    Raise<A>();
  }

 protected:
  void Initialize() override { Add("initialize"); }
  void Finalize() override { Add("finalize"); }
  // The log entry is written before the base runs, so it comes before anything the base does.
  void Shown() override {
    Add("shown");
    TXCustomFrame::Shown();
  }
  void Hidden() override {
    Add("hidden");
    TXCustomFrame::Hidden();
  }
  void Localize() override { Add("localize"); }
  void WidgetSetParent(TXTestPanel* parent) override { WidgetParent = parent; }
  void WidgetSetAlign(TXAlign align) override { WidgetAlign = align; }
  void WidgetSetVisible(bool visible) override { WidgetVisible = visible; }

 private:
  void Add(const std::string& what) { Log.push_back(Name + ":" + what); }
};

using TXTestState = TXWizardPageState<TXTestPageID, TXTestPanel>;
using TXTestGear = TXWizardPageGear<TXTestPageID, TXTestPanel>;

// A page whose answers the test sets.
class TXTestPage : public TXTestState {
 public:
  // The base gets no engine; the ids are set in the body, after the base exists.
  TXTestPage(TXTestFrame* frame, std::vector<std::string>& log, TXTestPageID id, TXTestPageID prev,
             TXTestPageID next)
      : TXTestState(nullptr, frame), Log(log) {
    PageID = id;
    PrevPage = prev;
    NextPage = next;
  }

  std::vector<std::string>& Log;
  // Answers for the gear's questions, set by each test before it acts.
  bool CancelAllowed = true;
  TXTestPageID CancelTo = TXTestPageID::tpNone;
  bool CloseDirectly = false;
  bool Resizable = false;
  // Counts CanCancel calls, so a test can prove a path never asked.
  int CanCancelCalls = 0;
  // Runs after "entered" is logged, so a test can act while the gear is entering the page.
  std::function<void()> OnEntered;

  void Enter(TXTestPageID from) override { Add("enter from " + std::to_string(static_cast<int>(from))); }
  void Entered() override {
    Add("entered");
    if (OnEntered) OnEntered();
  }
  void Leave() override { Add("leave"); }
  bool CanCancel(TXTestPageID& toPage) override {
    ++CanCancelCalls;
    // The gear's target is replaced only when CancelTo names a page; otherwise it is left as it
    // came in.
    if (CancelTo != TXTestPageID::tpNone) toPage = CancelTo;
    return CancelAllowed;
  }
  bool CanCloseDirectly() override { return CloseDirectly; }
  bool CanResize() override { return Resizable; }

 private:
  // The number in the prefix is the enum's integer value.
  void Add(const std::string& what) { Log.push_back("page" + std::to_string(static_cast<int>(PageID)) + ":" + what); }
};

// Records what the window protocol sets on the window's controls.
class TXTestWindowView : public IXWizardWindowView {
 public:
  struct Button {
    std::string Caption;
    bool Visible = false;
    bool Enabled = false;
  };
  bool HeaderVisible = true;
  std::string Caption;
  int Progress = 0;
  bool ProgressVisible = false;
  bool ModeVisible = false;
  // A button appears only once the protocol sets it; one test counts 3.
  std::map<TXWizardButton, Button> Buttons;

  void SetHeaderVisible(bool visible) override { HeaderVisible = visible; }
  void SetHeaderCaption(const std::string& caption) override { Caption = caption; }
  void SetHeaderProgress(int position) override { Progress = position; }
  void SetHeaderProgressVisible(bool visible) override { ProgressVisible = visible; }
  // Each call overwrites the caption, visibility and enabled state together.
  void SetButton(TXWizardButton b, const std::string& caption, bool visible, bool enabled) override {
    Buttons[b] = {caption, visible, enabled};
  }
  void SetModeVisible(bool visible) override { ModeVisible = visible; }
};
