// Aspects that carry found files and the user's choices between engine and wizard.
#pragma once

#include <cstdint>

#include "core/object/aspect.h"
#include "core/object/object.h"
#include "recovery/engine/file_item.h"

// A candidate file from a scan phase, owned by the aspect.
class TXDRFoundFileAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRFoundFileAspect, TXCustomAspect)
 public:
  TXOwned<TXDRFileItem> Item = Make<TXDRFileItem>();
};

// A file was added to the found-file collection; the item belongs to it.
class TXDRAddFileAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRAddFileAspect, TXCustomAspect)
 public:
  TXDRFileItem* Item = nullptr;
};

// The selection of found files changed: lists must be redrawn.
class TXDRRefreshSelectedFilesAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRRefreshSelectedFilesAspect, TXCustomAspect)
};

// The choice made on the action page.
class TXDRSelectedActionAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRSelectedActionAspect, TXCustomAspect)
 public:
  uint8_t Action = 0;
};

class TXDRDialogInitPageDataPreviewAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRDialogInitPageDataPreviewAspect, TXCustomAspect)
 public:
  uint8_t Value = 0;
};

class TXDRDialogInitPageDataSaveAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRDialogInitPageDataSaveAspect, TXCustomAspect)
 public:
  uint8_t Value = 0;
};

// Requests from the wizard to the engine.
class TXDRAction : public TXCustomAspect {
  XASPECT_CLASS(TXDRAction, TXCustomAspect)
};

// Create an image file of the chosen drive.
class TXDRActionImageFile : public TXDRAction {
  XASPECT_CLASS(TXDRActionImageFile, TXDRAction)
};

// Scan the chosen drive or image file.
class TXDRActionDeepScan : public TXDRAction {
  XASPECT_CLASS(TXDRActionDeepScan, TXDRAction)
};

// Restore the selected files.
class TXDRActionRestoreFiles : public TXDRAction {
  XASPECT_CLASS(TXDRActionRestoreFiles, TXDRAction)
};
