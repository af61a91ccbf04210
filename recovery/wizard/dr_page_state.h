// The recovery wizard's page-state base: a page state that knows the recovery engine.
#pragma once

#include "core/language/lg.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/wizard/page_ids.h"
#include "recovery/wizard/wizard_ui.h"

class TXDRWizardPageState : public TXLyxPageState {
 public:
  using TXLyxPageState::TXLyxPageState;

  // The engine that owns this page state; null when the owner is not a recovery engine.
  TXDREngine* Engine = nullptr;
  // Questions and dialogs; set by the view gear. Without it pages ask nothing and stay.
  IXLyxWizardUI* UI = nullptr;

 protected:
  void Initialize() override {
    TXLyxPageState::Initialize();
    Engine = dynamic_cast<TXDREngine*>(GetOwner());
  }

  // The mode selector shows on the welcome page only.
  void HideMode() { SetControl("Mode", {}, false, true); }
  // Pages that leave one way out, Cancel's (Stop while working, Finish at the end).
  void ShowOnlyCancel(TXTextID caption) {
    HideMode();
    HidePrevButton();
    HideNextButton();
    SetCancelButton(caption);
  }
  bool AdvancedMode() const { return Engine != nullptr && Engine->DataGear().AdvancedMode; }
  static std::string Text(TXTextID id) { return CurrentLanguage().GetText(id); }
  // Raises an aspect of class A on this page's own list (it reaches the engine).
  template <class A>
  void Raise() {
    Notify(*NewNotification<A>(TXCountMode::cmCounted, this));
  }
};
