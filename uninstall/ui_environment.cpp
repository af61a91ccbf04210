// The program-wide install values and services.
#include "uninstall/ui_environment.h"

#include "core/app/macros.h"
#include "platform/registry_access.h"
#include "platform/registry_store.h"

// Restores every install value to its start: empty folders and log name, desktop shortcuts off,
// admin rights assumed, language 9, no notes. Pump, AskOverwrite and OnNote are left as they are.
// Closing the hives makes the next Hive call open a fresh store.
void TXUIEnvironment::Reset() {
  InstallFolder.clear();
  GroupFolder.clear();
  OldFolder.clear();
  UIFolder.clear();
  CreateDesktopShortcuts = false;
  AdminRights = true;
  LogFileName.clear();
  LanguageID = 9;
  Notes.clear();
  CloseHives();
}

void TXUIEnvironment::Note(const std::string& text) {
  Notes.push_back(text);
  if (OnNote) OnNote(text);
}

// Slot 1 holds the machine hive and slot 0 the user's. A hive is opened once and then reused. A
// failed open leaves the slot null, so each later call tries again, and the open result is
// dropped.
IXRegistry* TXUIEnvironment::Hive(bool localMachine) {
  std::unique_ptr<IXRegistry>& hive = Hives_[localMachine ? 1 : 0];
  if (!hive) {
    TXRegistryOpenResult result;
    hive = TXRegistryStore::Open(localMachine ? TXRegistryHive::rhLocalMachine : TXRegistryHive::rhCurrentUser,
                                 {}, result);
  }
  return hive.get();
}

void TXUIEnvironment::CloseHives() {
  Hives_[0].reset();
  Hives_[1].reset();
}

TXUIEnvironment& UIEnvironment() {
  // A function-local static: built on the first call, then the same instance for the whole
  // process.
  static TXUIEnvironment environment;
  return environment;
}

bool TestAdministratorRights() { return CanWriteRegistryHive(TXRegistryHive::rhLocalMachine); }

std::string ExpandInstallMacros(const std::string& text) {
  const TXUIEnvironment& e = UIEnvironment();
  std::string out = ReplaceMacro(text, "<install>", e.InstallFolder);
  out = ReplaceMacro(std::move(out), "<group>", e.GroupFolder);
  out = ReplaceMacro(std::move(out), "<old>", e.OldFolder);
  return ReplaceMacro(std::move(out), "<ui>", e.UIFolder);
}

namespace {
// Adapts ExpandInstallMacros to the expander callback form and ignores the context pointer.
// Register and Unregister pass the same function and null context, so removal matches the entry
// that was added.
std::string Expander(const std::string& text, void*) { return ExpandInstallMacros(text); }
}  // namespace

void RegisterInstallMacros() { AddMacroExpander(&Expander, nullptr); }
void UnregisterInstallMacros() { RemoveMacroExpander(&Expander, nullptr); }
