// The recovery program's main window and the dialog object that creates it.
#pragma once

#include <memory>

#include "recovery/engine/dr_engine.h"
#include "toolkit/wizard_frm.h"

class TXLyxFrm : public TXWizardFrm {
  Q_OBJECT

 public:
  // `engine` gets the window's notifications and the mode selector's choice.
  explicit TXLyxFrm(TXDREngine* engine);

  TXDREngine* Engine;
  // Subscribed by the view gear to its progress aspects: moves the header's bar.
  void ProcessProgress(IXNotification& notification);
  void Localize() override;
};

// Creates the main window for the engine and fills its composer panel.
class TXLyxDialog {
 public:
  explicit TXLyxDialog(TXDREngine* engine);
  TXLyxFrm& Window() { return *Window_; }

 private:
  std::unique_ptr<TXLyxFrm> Window_;
};
