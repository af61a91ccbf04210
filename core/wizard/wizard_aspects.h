// The aspects by which wizard pages drive their host window, and the dialog data aspects.
#pragma once

#include <string>

#include "core/object/aspects.h"

// The header caption changed; the progress bar is shown or hidden with it.
class TXWizardHeaderChangedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXWizardHeaderChangedAspect, TXChangedAspect)
  bool Assign(const TXObject& source) override;
  std::string Caption;
  bool ShowProgress = false;
};

// Show the header panel.
class TXWizardHeaderShowAspect : public TXChangedAspect {
  XASPECT_CLASS(TXWizardHeaderShowAspect, TXChangedAspect)
};

// Hide the header panel.
class TXWizardHeaderHideAspect : public TXChangedAspect {
  XASPECT_CLASS(TXWizardHeaderHideAspect, TXChangedAspect)
};

// A named control of the host window changed; the host knows the names it serves.
class TXWizardControlChangedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXWizardControlChangedAspect, TXChangedAspect)
  TXWizardControlChangedAspect() = default;
  TXWizardControlChangedAspect(std::string name, std::string caption, bool visible, bool enabled)
      : Name(std::move(name)), Caption(std::move(caption)), Visible(visible), Enabled(enabled) {}
  bool Assign(const TXObject& source) override;
  std::string Name;
  std::string Caption;
  bool Visible = false;
  bool Enabled = false;
};

// Base of the three navigation buttons.
class TXWizardButtonChangedAspect : public TXWizardControlChangedAspect {
  XASPECT_CLASS(TXWizardButtonChangedAspect, TXWizardControlChangedAspect)
  using TXWizardControlChangedAspect::TXWizardControlChangedAspect;
};

// The Back button.
class TXWizardPreviousButtonChangedAspect : public TXWizardButtonChangedAspect {
  XASPECT_CLASS(TXWizardPreviousButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardPreviousButtonChangedAspect(std::string caption = {}, bool visible = false, bool enabled = false)
      : TXWizardButtonChangedAspect("Prev", std::move(caption), visible, enabled) {}
};

// The Next button.
class TXWizardNextButtonChangedAspect : public TXWizardButtonChangedAspect {
  XASPECT_CLASS(TXWizardNextButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardNextButtonChangedAspect(std::string caption = {}, bool visible = false, bool enabled = false)
      : TXWizardButtonChangedAspect("Next", std::move(caption), visible, enabled) {}
};

// The Cancel button.
class TXWizardCancelButtonChangedAspect : public TXWizardButtonChangedAspect {
  XASPECT_CLASS(TXWizardCancelButtonChangedAspect, TXWizardButtonChangedAspect)
  TXWizardCancelButtonChangedAspect(std::string caption = {}, bool visible = false, bool enabled = false)
      : TXWizardButtonChangedAspect("Cancel", std::move(caption), visible, enabled) {}
};

// Base of the page-changed aspects of every page-id type.
class TXWizardCustomPageChangedAspect : public TXChangedAspect {
  XASPECT_CLASS(TXWizardCustomPageChangedAspect, TXChangedAspect)
};

// A page has just become current.
template <class TPageID>
class TXWizardPageChangedAspect : public TXWizardCustomPageChangedAspect {
 public:
  static constexpr TXAspectClass Class{"TXWizardPageChangedAspect", &TXWizardCustomPageChangedAspect::Class};
  const TXAspectClass& ClassOf() const override { return Class; }
  TPageID PageID{};
};

// Frames fill their controls from the data.
class TXDialogInitDataAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDialogInitDataAspect, TXCustomAspect)
};

// A page became current: its frame fills its controls.
class TXDialogInitPageDataAspect : public TXDialogInitDataAspect {
  XASPECT_CLASS(TXDialogInitPageDataAspect, TXDialogInitDataAspect)
};

// Frames write their controls back to the data.
class TXDialogUpdateDataAspect : public TXCustomAspect {
  XASPECT_CLASS(TXDialogUpdateDataAspect, TXCustomAspect)
};

// A page is being left: its frame writes its controls back.
class TXDialogUpdatePageDataAspect : public TXDialogUpdateDataAspect {
  XASPECT_CLASS(TXDialogUpdatePageDataAspect, TXDialogUpdateDataAspect)
};

// Init data carrying a folder to show.
class TXDialogInitFolderAspect : public TXDialogInitDataAspect {
  XASPECT_CLASS(TXDialogInitFolderAspect, TXDialogInitDataAspect)
  bool Assign(const TXObject& source) override;
  std::string Folder;
};
