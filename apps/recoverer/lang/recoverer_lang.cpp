// The recovery program's built-in language pack.
#include "apps/recoverer/lang/recoverer_lang.h"

#include "core/language/lg_project.h"

TXStreamBox& RecovererLgStream() {
  // Registered packs borrow the stream, so the box lives as long as the process.
  static TXStreamBox* const box = MakeLgStreamBox("lgStream", RecovererLgStreamDeflated()).release();
  return *box;
}
