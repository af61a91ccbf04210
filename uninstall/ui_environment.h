// The program-wide install values the items and the path macros read, and the services
// items use: registry hives, the user interface's message pump, overwrite questions, notes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object/date_time.h"
#include "core/settings/registry.h"

// The answer to an overwrite question.
enum class TXOverwriteAnswer { oaNo, oaYes, oaRename };

// What an overwrite question shows.
struct TXOverwriteQuestion {
  std::string Target;
  std::string TargetVersion;
  TXDateTime TargetDate;
  std::string NewVersion;
  TXDateTime NewDate;
  bool OfferRename = false;  // rename / overwrite / cancel rather than yes / no
};

class TXUIEnvironment {
 public:
  // Install values ("<install>", "<group>", "<old>", "<ui>").
  std::string InstallFolder, GroupFolder, OldFolder, UIFolder;
  bool CreateDesktopShortcuts = false;
  bool AdminRights = true;
  std::string LogFileName;
  uint32_t LanguageID = 9;

  // Keeps the user interface responsive while an item waits; may be empty.
  std::function<void()> Pump;
  // Asks an overwrite question; for oaRename `newName` gets the new file name (a name in
  // the same folder). Unset: every question is answered no.
  std::function<TXOverwriteAnswer(const TXOverwriteQuestion&, std::string& newName)> AskOverwrite;
  // Receives notes about items that had nothing to do here.
  std::function<void(const std::string&)> OnNote;
  // The notes of this run.
  std::vector<std::string> Notes;

  // Back to the start of a run: values, notes, hives closed (the callbacks stay).
  void Reset();
  // Records a note.
  void Note(const std::string& text);
  // The registry hive of the current user (false) or the machine (true), opened on first use;
  // null when it cannot be opened.
  IXRegistry* Hive(bool localMachine);
  // Closes the hives (they follow XDG_CONFIG_HOME when opened again).
  void CloseHives();

 private:
  std::unique_ptr<IXRegistry> Hives_[2];
};

// The process's environment.
TXUIEnvironment& UIEnvironment();

// The administrator test: whether the machine hive can be written.
bool TestAdministratorRights();

// Replaces "<install>", "<group>", "<old>" and "<ui>" by the environment's values, in
// this order.
std::string ExpandInstallMacros(const std::string& text);
// Adds or removes that expander in the path macros' list.
void RegisterInstallMacros();
void UnregisterInstallMacros();
