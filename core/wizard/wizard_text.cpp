// The wizard's text lookup.
#include "core/wizard/wizard_text.h"

#include <atomic>

namespace {
// Atomic, so the lookup can be stored and read from different threads.
std::atomic<TXTextLookup> Lookup{nullptr};
}

void SetWizardTextLookup(TXTextLookup lookup) { Lookup.store(lookup); }

std::string WizardText(uint32_t id) {
  // Loaded once, so the null check and the call use one pointer.
  TXTextLookup lookup = Lookup.load();
  return lookup != nullptr ? lookup(id) : std::string();
}
