// The recovery wizard's page-state base: a page state that knows the recovery engine.
#pragma once

#include "recovery/engine/dr_engine.h"
#include "recovery/wizard/page_ids.h"

class TXDRWizardPageState : public TXLyxPageState {
 public:
  using TXLyxPageState::TXLyxPageState;

  // The engine that owns this page state; null when the owner is not a recovery engine.
  TXDREngine* Engine = nullptr;

 protected:
  void Initialize() override {
    TXLyxPageState::Initialize();
    Engine = dynamic_cast<TXDREngine*>(GetOwner());
  }
};
