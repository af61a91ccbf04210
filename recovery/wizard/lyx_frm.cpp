// The recovery program's main window.
#include "recovery/wizard/lyx_frm.h"

#include "core/object/aspects.h"
#include "recovery/wizard/wizard_ui.h"

TXLyxFrm::TXLyxFrm(TXDREngine* engine) : TXWizardFrm(engine), Engine(engine) {
  setObjectName("LyxFrm");
  ModeComboBox()->addItems({QStringLiteral("Typical (easy recovery)"), QStringLiteral("Advanced mode")});
  ModeComboBox()->setCurrentIndex(0);
  // Index 0 is typical mode; any other index turns on the engine's AdvancedMode, and a null engine
  // is ignored.
  connect(ModeComboBox(), &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Engine != nullptr) Engine->DataGear().AdvancedMode = index != 0;
  });
  // Runs after the base setup, so the window title set here is not replaced by the base class.
  Localize();
}

void TXLyxFrm::Localize() {
  TXWizardFrm::Localize();
  setWindowTitle(QString::fromUtf8(kLyxAppTitle));
}

void TXLyxFrm::ProcessProgress(IXNotification& notification) {
  // Notifications whose aspect is not a TXProgressChangedAspect are ignored.
  if (const auto* changed = dynamic_cast<const TXProgressChangedAspect*>(notification.GetAspect()))
    SetHeaderProgress(changed->Position);
}

// The dialog owns the window through unique_ptr, so the window is destroyed with the dialog.
TXLyxDialog::TXLyxDialog(TXDREngine* engine) : Window_(std::make_unique<TXLyxFrm>(engine)) {}
