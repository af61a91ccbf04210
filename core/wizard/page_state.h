// A wizard page's state: its place in the page graph, its checks and what it shows.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/language/lg.h"
#include "core/language/text_id.h"
#include "core/object/aspects.h"
#include "core/object/observable.h"
#include "core/wizard/control_intf.h"
#include "core/wizard/wizard_aspects.h"

// The default button captions; named here because some compilers do not evaluate an
// immediate literal inside a template.
inline constexpr TXTextID txtWizardBack = "$8100257F"_tx;
inline constexpr TXTextID txtWizardNext = "$81002000"_tx;
inline constexpr TXTextID txtWizardCancel = "$8100BEF5"_tx;

template <class TPageID, class TControl>
class TXWizardPageState : public TXObservable {
 public:
  using TXControl = IXControl<TControl>;

  // `owner` is the engine's observable; `control` the page's frame, which the state hides
  // and listens to.
  TXWizardPageState(IXObservable* owner, TXControl* control) : Control(control) {
    if (auto* engine = dynamic_cast<IXEngine*>(owner)) SetOwner(engine);
    if (Control) Control->SetVisible(false);
  }

  // True between Activate and Deactivate.
  bool Active = false;
  // This page's id.
  TPageID PageID{};
  // Default answer of GetPrevPage.
  TPageID PrevPage{};
  // Default answer of GetNextPage.
  TPageID NextPage{};
  // The page's frame.
  TXRef<TXControl> Control;

  // Makes the page current in `parent`; `fromPage` was current before.
  void Activate(TControl* parent, TPageID fromPage) {
    Active = true;
    Enter(fromPage);
    InitData(*NewNotification<TXDialogInitPageDataAspect>(TXCountMode::cmCounted, this));
    if (Control) Control->ShowIn(parent, TXAlign::alClient);
    Entered();
  }
  // Leaves the page: the frame writes its data back, then it is hidden.
  void Deactivate() {
    Active = false;
    UpdateData(*NewNotification<TXDialogUpdatePageDataAspect>(TXCountMode::cmCounted, this));
    Leave();
    if (Control) Control->Hide();
  }

  // The page becomes current: set header and buttons.
  virtual void Enter(TPageID /*fromPage*/) {}
  // The frame is shown: start work here.
  virtual void Entered() {}
  // The page is being left, after UpdateData.
  virtual void Leave() {}
  // Raises init data on this state's list (the frame hears it).
  virtual void InitData(IXNotification& notification) { Notify(notification); }
  // Raises update data on this state's list.
  virtual void UpdateData(IXNotification& notification) { Notify(notification); }
  virtual TPageID GetPrevPage() { return PrevPage; }
  // The page to go on to; this page's own id or the default id means stay.
  virtual TPageID GetNextPage() { return NextPage; }
  // Whether Cancel is allowed; may name a page to go to in `toPage`.
  virtual bool CanCancel(TPageID& /*toPage*/) { return true; }
  // Whether the window may close without asking.
  virtual bool CanCloseDirectly() { return false; }
  // Whether the window may be resized or maximised.
  virtual bool CanResize() { return false; }
  // Everything the frame raises comes here and is relayed.
  virtual void HandleControlNotification(IXNotification& notification) { Notify(notification); }

  void SetHeader(const std::string& caption, bool showProgress) { SetHeader(TXTextRecipe{caption, 0, {}, {}}, showProgress); }
  // The header from the language text `id` followed by `suffix` ("..." or "!").
  void SetHeader(TXTextID id, const std::string& suffix, bool showProgress) {
    SetHeader(TXTextRecipe{{}, id, {}, suffix}, showProgress);
  }
  void SetControl(const std::string& name, const std::string& caption, bool visible, bool enabled) {
    RaiseControl<TXWizardControlChangedAspect>(name, caption, visible, enabled);
  }
  void HidePrevButton() { SetButton<TXWizardPreviousButtonChangedAspect>({}, false, false); }
  void ShowPrevButton() { SetButton<TXWizardPreviousButtonChangedAspect>({{}, txtWizardBack, "< ", {}}, true, true); }
  void HideNextButton() { SetButton<TXWizardNextButtonChangedAspect>({}, false, false); }
  void ShowNextButton() { SetButton<TXWizardNextButtonChangedAspect>({{}, txtWizardNext, {}, " >"}, true, true); }
  void SetNextButton(const std::string& caption, bool enabled) {
    SetButton<TXWizardNextButtonChangedAspect>({caption, 0, {}, {}}, true, enabled);
  }
  // The Next button with the language text `id`.
  void SetNextButton(TXTextID id, bool enabled) {
    SetButton<TXWizardNextButtonChangedAspect>({{}, id, {}, {}}, true, enabled);
  }
  void SetCancelButton(const std::string& caption) {
    SetButton<TXWizardCancelButtonChangedAspect>({caption, 0, {}, {}}, true, true);
  }
  // The Cancel button with the language text `id`.
  void SetCancelButton(TXTextID id) { SetButton<TXWizardCancelButtonChangedAspect>({{}, id, {}, {}}, true, true); }
  void ShowCancelButton() { SetCancelButton(txtWizardCancel); }

  // After a change of language: raises the header and buttons this page set again, with
  // the texts of the new language.
  void Relocalize() {
    if (Header_.has_value()) RaiseHeader();
    for (auto& [name, button] : Buttons_) button.Raise(*this);
  }

 protected:
  // Subscribes once the object is whole, so handlers carry the object's final identity.
  void CompleteConstruction() override {
    TXObservable::CompleteConstruction();
    if (!Control) return;
    Control->GetObservable().SubscribeAll(TXHandler(this, &TXWizardPageState::HandleControlNotification));
    if (auto* data = dynamic_cast<IXInitUpdateDataObserver*>(Control.get())) {
      Subscribe(TXDialogInitDataAspect::Class,
                TXHandler(data, &IXInitUpdateDataObserver::ProcessInitDataNotification));
      Subscribe(TXDialogUpdateDataAspect::Class,
                TXHandler(data, &IXInitUpdateDataObserver::ProcessUpdateDataNotification));
    }
  }
  void BeginDestruction() override {
    // The frame outlives its page states.
    if (Control) Control->GetObservable().UnsubscribeObject(this);
    TXObservable::BeginDestruction();
  }

 private:
  // A caption: a literal, or a language text between a prefix and a suffix.
  struct TXTextRecipe {
    std::string Literal;
    TXTextID ID = 0;
    std::string Prefix, Suffix;
    std::string Text() const { return ID != 0 ? Prefix + CurrentLanguage().GetText(ID) + Suffix : Literal; }
  };
  // What a page last set on one of the three buttons.
  struct TXButtonState {
    TXTextRecipe Caption;
    bool Visible = false, Enabled = false;
    void (*Raiser)(TXWizardPageState&, const TXButtonState&) = nullptr;
    void Raise(TXWizardPageState& state) const { Raiser(state, *this); }
  };

  void SetHeader(TXTextRecipe caption, bool showProgress) {
    Header_ = std::move(caption);
    HeaderProgress_ = showProgress;
    RaiseHeader();
  }
  void RaiseHeader() {
    auto n = NewNotification<TXWizardHeaderChangedAspect>(TXCountMode::cmCounted, this);
    n->GetAspect()->Caption = Header_->Text();
    n->GetAspect()->ShowProgress = HeaderProgress_;
    Notify(*n);
  }
  template <class A>
  void SetButton(TXTextRecipe caption, bool visible, bool enabled) {
    TXButtonState& b = Buttons_[std::string(A::Class.Name)];
    b = {std::move(caption), visible, enabled, [](TXWizardPageState& state, const TXButtonState& button) {
           state.RaiseButton<A>(button.Caption.Text(), button.Visible, button.Enabled);
         }};
    b.Raise(*this);
  }
  template <class A>
  void RaiseControl(const std::string& name, const std::string& caption, bool visible, bool enabled) {
    auto n = MakeCounted<AXNotification>(TXCountMode::cmCounted,
                                         std::make_unique<A>(name, caption, visible, enabled), "", this);
    Notify(*n);
  }
  template <class A>
  void RaiseButton(const std::string& caption, bool visible, bool enabled) {
    auto n = MakeCounted<AXNotification>(TXCountMode::cmCounted, std::make_unique<A>(caption, visible, enabled),
                                         "", this);
    Notify(*n);
  }

  std::optional<TXTextRecipe> Header_;
  bool HeaderProgress_ = false;
  std::map<std::string, TXButtonState> Buttons_;
};
