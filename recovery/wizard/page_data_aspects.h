// Which page a frame shared by two pages is showing. They are init data, so the
// page machinery hands them to the page's frame.
#pragma once

#include <cstdint>

#include "core/wizard/wizard_aspects.h"

// 0 while scanning, 1 on the found-files page.
class TXDRDialogInitPageDataPreviewAspect : public TXDialogInitPageDataAspect {
  XASPECT_CLASS(TXDRDialogInitPageDataPreviewAspect, TXDialogInitPageDataAspect)
 public:
  uint8_t Value = 0;
};

// 0 while the card image is written, 1 on its result page.
class TXDRDialogInitPageDataSaveAspect : public TXDialogInitPageDataAspect {
  XASPECT_CLASS(TXDRDialogInitPageDataSaveAspect, TXDialogInitPageDataAspect)
 public:
  uint8_t Value = 0;
};
