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

// A scan accepted a file. Posted from the scan thread; the worker gear adds
// the item to the found-file collection in the main thread before anyone else
// hears of it. The notification holds its own reference, so the item outlives
// a cleared collection while the notification waits in the queue.
class TXDRAddFileAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDRAddFileAspect, TXCustomAspect)
 public:
  TXRef<TXDRFileItem> Item;
  // The scan it came from; a notification of an earlier scan is dropped.
  uint32_t Scan = 0;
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
