// What a page needs from its frame, whatever the window toolkit.
#pragma once

#include "core/object/notification.h"
#include "core/object/observable_intf.h"

// Where a control sits in its parent.
enum class TXAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A page's frame; `TControl` is the toolkit's parent type.
template <class TControl>
class IXControl : public virtual IXUnknown {
 public:
  // Shows or hides the frame where it is.
  virtual void SetVisible(bool visible) = 0;
  // True when the frame is shown.
  virtual bool GetVisible() const = 0;
  // The observable on which the frame raises what the user did.
  virtual IXObservable& GetObservable() = 0;
  // Puts the frame into `parent`, aligned unless `align` is alNone, and shows it.
  virtual void ShowIn(TControl* parent, TXAlign align) = 0;
  // Hides the frame.
  virtual void Hide() = 0;
  // Scales design values by `pixelsPerInch` over 96.
  virtual void Scale(int pixelsPerInch) = 0;
};

// The two data handlers a page state subscribes on its own list for its frame.
class IXInitUpdateDataObserver : public virtual IXUnknown {
 public:
  // Init data: fill the controls.
  virtual void ProcessInitDataNotification(IXNotification& notification) = 0;
  // Update data: write the controls back.
  virtual void ProcessUpdateDataNotification(IXNotification& notification) = 0;
};

// The window that shows a wizard: it gives the panel into which pages are placed.
template <class TControl>
class IXWizardHost {
 public:
  virtual ~IXWizardHost() = default;
  // The panel pages fill.
  virtual TControl* GetPagePanel() = 0;
};
