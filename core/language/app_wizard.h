// The language manager: registers the packs a program carries, orders them for display
// and makes one of them the current language.
#pragma once

#include <cstdint>
#include <functional>

#include "core/language/lg_project.h"
#include "core/streams/stream.h"

// The language part of the application wizard. Main thread only (see core/language/lg.h):
// selections happen at start-up, before any recovery thread exists; SelectLanguage on any
// other thread is refused.
class TXAppWizard {
 public:
  TXAppWizard() = default;
  TXAppWizard(const TXAppWizard&) = delete;
  TXAppWizard& operator=(const TXAppWizard&) = delete;

  // The program's id and version; set before packs are added.
  uint32_t AppID = 0;
  uint32_t AppVer = 0;
  // The language selected by SelectStartLanguage.
  uint32_t StartLgID = 9;
  // Raised after a selection has filled the current language, before the callbacks run.
  std::function<void(TXAppWizard&)> OnLanguageChanged;

  // Registers the pack in `stream` (borrowed: it must outlive the wizard). An empty
  // stream, a pack that does not load, one of another program or version, or a second
  // pack of a registered language id is not registered; false then.
  bool AddLanguage(TXStream& stream);
  // Makes visible pack `index` the current language; when it does not load, the first
  // visible pack is loaded instead. False when called off the main thread, when the index
  // is outside the visible list, or when the pack loaded last failed (the current language is then empty). The localisation
  // callbacks run once afterwards in either case.
  bool SelectLanguage(int index);
  // Selects the visible pack of that language id, or the first visible pack.
  bool SelectLanguageID(uint32_t lgID);
  // SelectLanguageID(StartLgID).
  bool SelectStartLanguage() { return SelectLanguageID(StartLgID); }

  // The registered packs, in registration order (owned).
  const TXLgHeaderList& Languages() const { return Registered_; }
  // The packs in display order: English first, the others by name.
  const TXLgHeaderList& VisibleLanguages() const { return Visible_; }

 private:
  void RebuildVisible();
  bool LoadProject(TXLgProject& project, TXStream& stream);

  TXLgHeaderList Registered_;
  TXLgHeaderList Visible_;
};
