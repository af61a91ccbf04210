// The welcome page: what the program does, over the start picture.
#pragma once

#include <QGroupBox>
#include <QLabel>

#include "recovery/wizard/dr_frame.h"

class TXDRWelcomeFrm : public TXCustomDRFrame {
 public:
  explicit TXDRWelcomeFrm(IXObservable* engineObservable);

  QGroupBox* AboutGroup;
  QLabel* AboutImage;
  QLabel* AboutLabel;
  QLabel* StartImage;

 protected:
  void Localize() override;
  void Shown() override;
};
