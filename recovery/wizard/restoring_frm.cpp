// The restoring frame.
#include "recovery/wizard/restoring_frm.h"

// The frame is otherwise empty; only its object name sets it apart.
TXDRRestoringFrm::TXDRRestoringFrm(IXObservable* engineObservable) : TXCustomDRFrame(engineObservable) {
  setObjectName("RestoringFrm");
}
