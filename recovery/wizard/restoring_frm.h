// The restoring page: the header's progress bar tells how far the restore is.
#pragma once

#include <QLabel>

#include "recovery/wizard/dr_frame.h"

class TXDRRestoringFrm : public TXCustomDRFrame {
 public:
  explicit TXDRRestoringFrm(IXObservable* engineObservable);

  QLabel* Picture;
};
