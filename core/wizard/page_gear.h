// The page gear: owns the page states, knows the current one and moves between them.
#pragma once

#include <functional>
#include <vector>

#include "core/engine/gear.h"
#include "core/wizard/page_state.h"
#include "core/wizard/window_requests.h"

template <class TPageID, class TControl>
class TXWizardPageGear : public TXGear {
 public:
  using TXState = TXWizardPageState<TPageID, TControl>;
  using TXComparer = std::function<int(const TPageID&, const TPageID&)>;

  // `owner` is the engine's observable.
  explicit TXWizardPageGear(IXObservable* owner = nullptr) : TXGear("Wizard") {
    if (auto* engine = dynamic_cast<IXEngine*>(owner)) SetOwner(engine);
    AddLocalizeMethod<&TXWizardPageGear::Localize>(this);
  }

  // Two ids are equal when it returns 0.
  TXComparer Comparer = [](const TPageID& a, const TPageID& b) { return a < b ? -1 : (b < a ? 1 : 0); };
  // Page states in registration order, owned.
  std::vector<TXOwned<TXState>> Pages;
  // The current page state or null.
  TXState* Current = nullptr;
  // The window that gives the page panel.
  IXWizardHost<TControl>* Host = nullptr;

  // Appends `state` and wires it both ways.
  TXState& AddPage(TXOwned<TXState> state) {
    TXState& s = *state;
    Pages.push_back(std::move(state));
    const TXHandler relay(this, &TXWizardPageGear::Relay);
    for (const TXAspectClass* c : {&TXWizardHeaderShowAspect::Class, &TXWizardHeaderHideAspect::Class,
                                   &TXWizardHeaderChangedAspect::Class, &TXWizardControlChangedAspect::Class})
      s.Subscribe(*c, relay);
    s.Subscribe(TXActionNextAspect::Class, TXHandler(this, &TXWizardPageGear::OnNext));
    s.Subscribe(TXActionPreviousAspect::Class, TXHandler(this, &TXWizardPageGear::OnPrevious));
    Subscribe(TXDialogInitDataAspect::Class, TXHandler(&s, &TXState::InitData));
    Subscribe(TXDialogUpdateDataAspect::Class, TXHandler(&s, &TXState::UpdateData));
    return s;
  }

  // Index of the first page with `id`; -1 if none.
  int IndexOfPage(const TPageID& id) const {
    for (std::size_t i = 0; i < Pages.size(); ++i)
      if (Comparer(Pages[i]->PageID, id) == 0) return static_cast<int>(i);
    return -1;
  }

  // Makes the page `id` current; an unknown id or the current page's own id changes nothing.
  void GoToPage(const TPageID& id) {
    const int index = IndexOfPage(id);
    if (index < 0) return;
    TPageID from{};
    if (Current != nullptr) {
      if (Comparer(Current->PageID, id) == 0) return;
      from = Current->PageID;
      Current->Deactivate();
    }
    TXState* target = Pages[static_cast<std::size_t>(index)].get();
    Current = target;
    target->Activate(Host != nullptr ? Host->GetPagePanel() : nullptr, from);
    // A page that moved on while being entered has announced its successor already.
    if (Current != target) return;
    auto n = NewNotification<TXWizardPageChangedAspect<TPageID>>(TXCountMode::cmCounted, this);
    n->GetAspect()->PageID = id;
    Notify(*n);
  }

  // Shows the first registered page.
  void Start() {
    if (!Pages.empty()) GoToPage(Pages.front()->PageID);
  }
  void Previous() {
    if (Current != nullptr) GoToPage(Current->GetPrevPage());
  }
  void Next() {
    if (Current != nullptr) GoToPage(Current->GetNextPage());
  }

  // The host window's requests: Cancel, close, resize; others are relayed.
  void HandleRequest(IXNotification& notification) {
    auto* request = dynamic_cast<TXRequestActionAspect*>(notification.GetAspect());
    if (Current == nullptr || request == nullptr) return;
    TPageID toPage{};
    switch (request->ActionId) {
      case actCancel:
        if (!Current->CanCancel(toPage)) {
          request->Refused = true;
        } else if (Comparer(toPage, TPageID{}) != 0) {
          GoToPage(toPage);
        }
        break;
      case reqMaximize:
      case reqSize:
        if (!Current->CanResize()) request->Refused = true;
        break;
      case reqClose:
        if (!Current->CanCloseDirectly() && !Current->CanCancel(toPage)) {
          request->Refused = true;
        } else {
          // Running work is cancelled before the window closes.
          Notify(*NewNotification<TXActionCancelAspect>(TXCountMode::cmCounted, this));
        }
        break;
      default:
        Notify(notification);
        break;
    }
  }

  // After a change of language: the current page sets its header and buttons again.
  void Localize() {
    if (Current != nullptr) Current->Relocalize();
  }

  // Relays the host window's other actions on the gear's list.
  void Relay(IXNotification& notification) { Notify(notification); }
  void OnNext(IXNotification&) { Next(); }
  void OnPrevious(IXNotification&) { Previous(); }

 protected:
  void BeginDestruction() override {
    RemoveLocalizeMethod<&TXWizardPageGear::Localize>(this);
    Current = nullptr;
    for (auto& page : Pages) {
      page->UnsubscribeObject(this);
      UnsubscribeObject(page.get());
    }
    Pages.clear();
    TXGear::BeginDestruction();
  }
};
