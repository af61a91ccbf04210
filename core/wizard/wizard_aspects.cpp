// The wizard aspects: copying fields between aspects of one class.
#include "core/wizard/wizard_aspects.h"

// Copies only from a source of this class or one derived from it; any other source leaves the
// fields unchanged and returns false.
bool TXWizardHeaderChangedAspect::Assign(const TXObject& source) {
  const auto* s = dynamic_cast<const TXWizardHeaderChangedAspect*>(&source);
  if (s == nullptr) return false;
  Caption = s->Caption;
  ShowProgress = s->ShowProgress;
  return true;
}

bool TXWizardControlChangedAspect::Assign(const TXObject& source) {
  const auto* s = dynamic_cast<const TXWizardControlChangedAspect*>(&source);
  if (s == nullptr) return false;
  // A button aspect is also a valid source, so its fixed name ("Prev", "Next" or "Cancel") is
  // copied as well.
  Name = s->Name;
  Caption = s->Caption;
  Visible = s->Visible;
  Enabled = s->Enabled;
  return true;
}

bool TXDialogInitFolderAspect::Assign(const TXObject& source) {
  const auto* s = dynamic_cast<const TXDialogInitFolderAspect*>(&source);
  if (s == nullptr) return false;
  Folder = s->Folder;
  return true;
}
