// The recovery wizard's pages and the page-state types over them.
#pragma once

#include <cstdint>

#include "core/wizard/page_gear.h"
#include "core/wizard/page_state.h"

// The toolkit's widget type; the page states only pass pointers to it around.
class QWidget;

// Page ids; wpNone is the default id: no page.
enum class TXLyxPageID : uint8_t {
  wpNone,
  wpWelcome,
  wpAction,
  wpImageFileDisk,
  wpImageFile,
  wpImageFileFinish,
  wpDisk,
  wpFileTypes,
  wpScanning,
  wpImages,
  wpRestoring,
  wpFinish,
};

using TXLyxPageState = TXWizardPageState<TXLyxPageID, QWidget>;
using TXLyxWizardPageGear = TXWizardPageGear<TXLyxPageID, QWidget>;
