// The restoring page's frame: empty; the page shows only its header with the progress.
#pragma once

#include "recovery/wizard/dr_frame.h"

class TXDRRestoringFrm : public TXCustomDRFrame {
 public:
  explicit TXDRRestoringFrm(IXObservable* engineObservable);
};
