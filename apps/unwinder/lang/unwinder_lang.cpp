// The uninstaller's built-in language packs.
#include "apps/unwinder/lang/unwinder_lang.h"

#include "core/language/lg_project.h"

// Registered packs borrow the streams, so the boxes live as long as the process.
TXStreamBox& UnwinderLgEnStream() {
  static TXStreamBox* const box = MakeLgStreamBox("lgEnStream", UnwinderLgEnStreamDeflated()).release();
  return *box;
}

TXStreamBox& UnwinderLgHrStream() {
  static TXStreamBox* const box = MakeLgStreamBox("lgHrStream", UnwinderLgHrStreamDeflated()).release();
  return *box;
}
