// The action page: restore from a card, create a card image file, or parse one.
#pragma once

#include <QGroupBox>
#include <QRadioButton>

#include "recovery/wizard/dr_frame.h"

class TXDRActionFrm : public TXCustomDRFrame {
 public:
  explicit TXDRActionFrm(IXObservable* engineObservable);

  QRadioButton* RestoreButton;
  QRadioButton* CreateImageButton;
  QRadioButton* ParseImageButton;

  // 0 restore, 1 create an image file, 2 parse one.
  uint8_t CheckedAction() const;
  void ProcessUpdateDataNotification(IXNotification& notification) override;

 private:
  void ReportAction();
};
