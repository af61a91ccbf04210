// The uninstall engine: command line, loading the log, language, and undoing the items
// from the last to the first; closing a running application before that.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/msg_window.h"
#include "uninstall/ui_objects.h"

class IXInstanceLocks;

// Language text ids the engine reads.
inline constexpr uint32_t kTextUninstallTitle = 0x8100112C;
inline constexpr uint32_t kTextLoadFailure = 0x86003558;
inline constexpr uint32_t kTextLogFilter = 0x89002788;
// The run key the installers write start-up entries under.
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What the engine asks of the language packs and the user interface; the program wires
// them. The defaults stand for a program without packs and without windows.
class IXUIEngineHost {
 public:
  virtual ~IXUIEngineHost() = default;
  // A language text by id; empty when unknown.
  virtual std::string LanguageText(uint32_t /*id*/) { return {}; }
  // The language shown now.
  virtual uint32_t CurrentLanguageID() { return 9; }
  // Switches to the language `id`; false when no pack has it.
  virtual bool SelectLanguageID(uint32_t /*id*/) { return false; }
  // Switches to the first language of the list.
  virtual void SelectFirstLanguage() {}
  // The open-file dialog for a log; nullopt when cancelled.
  virtual std::optional<std::string> AskLogFile(const std::string& /*filter*/, const std::string& /*mask*/,
                                                const std::string& /*folder*/) {
    return std::nullopt;
  }
  // An error message box with an OK button.
  virtual void ShowError(const std::string& /*text*/, const std::string& /*caption*/) {}
};

// Receives the progress of an uninstall: the item's section, a percentage, its description.
using TXUIProgressEvent = std::function<void(TXUISection section, int percent, const std::string& text)>;

// The switches of the command line.
struct TXUISwitches {
  std::optional<std::string> File;  // "/file:"
  std::optional<uint32_t> Lg;       // "/lg:" when a number
  bool HasLg = false;               // "/lg:" present at all
  std::optional<int32_t> Start;     // "/start:"
  bool Admin = false;               // "/admin"
};
// Reads the switches from the command-line entries (entry 0, the program, takes part as
// the command line does).
TXUISwitches ReadSwitches(const std::vector<std::string>& entries);

// The generic run sequence shared with the installer.
class TXCustomUIEngine : public TXMsgWindow {
 public:
  explicit TXCustomUIEngine(IXUIEngineHost* host = nullptr);

  bool optStandalone = false;
  std::function<void()> OnInit;
  std::function<void(bool& handled)> OnLoad, OnLoaded, OnLoadLanguage;
  // Called with the run's outcome when it ends and terminate-after-run is set.
  std::function<void(bool ok)> OnTerminateApp;
  bool TerminateAfterRun = false;
  // The command line the run reads; the process's when empty.
  std::vector<std::string> CommandLine;
  // The switches of the last run.
  TXUISwitches Switches;

  void SetProgress(TXUIProgressEvent progress) { Progress_ = std::move(progress); }
  const TXUIProgressEvent& GetProgress() const { return Progress_; }

  // The run slots, in slot order.
  virtual void EngineInit();
  virtual bool EngineLoad();
  virtual void EngineAfterLoad() {}
  virtual void EngineLoadLanguage();
  // The whole sequence; false when it ended early or failed.
  virtual bool EngineRun();
  virtual void EngineReserved() {}

 protected:
  // The log step of the load; false ends the run.
  virtual bool LoadLog() { return true; }
  // What runs after the language: the dialog or the uninstall itself.
  virtual bool RunMain() { return true; }
  // The language id of the first application entry.
  virtual uint32_t LogLanguageID() { return 9; }
  void Report(TXUISection section, int percent, const std::string& text) const {
    if (Progress_) Progress_(section, percent, text);
  }

  IXUIEngineHost& Host() { return *Host_; }

 private:
  IXUIEngineHost DefaultHost_;
  IXUIEngineHost* Host_;
  TXUIProgressEvent Progress_;
};

// The dialog attached to an uninstall engine: shown by the run, it drives the uninstall.
class IXUninstallDialog {
 public:
  virtual ~IXUninstallDialog() = default;
  virtual void ShowDialog() = 0;
};

class TXCustomUninstallEngine : public TXCustomUIEngine {
 public:
  explicit TXCustomUninstallEngine(IXUIEngineHost* host = nullptr);

  // The log; lives as long as the engine.
  TXUndo& Undo() { return *Undo_; }
  std::string TitleText, LoadFailureTemplate;
  // The attached dialog, or null (the run then uninstalls at once).
  IXUninstallDialog* Dialog = nullptr;

  // Undoes every item from the last to the first, reporting progress; items that
  // succeed leave the list. The outcome of the last item run.
  bool Uninstall(bool cleanRunKeys);
  // Removes start-up entries that start a file the log deletes: run-key values and XDG
  // autostart entries.
  void CleanRunKeys();
  // True when a lock named by a line of the first application's Mutex is held.
  bool IsApplicationRunning(IXInstanceLocks& locks);
  // Asks every message window titled by a line of WndTitle to close.
  void CloseApplication();

  void EngineInit() override;

 protected:
  bool LoadLog() override;
  bool RunMain() override;
  uint32_t LogLanguageID() override { return Undo_->FirstApp().LgID; }

 private:
  TXOwned<TXUndo> Undo_;
};

// The uninstall engine with its dialog, made by `makeDialog` (none: no dialog).
class TXUninstallEngine : public TXCustomUninstallEngine {
 public:
  using DialogFactory = std::function<std::unique_ptr<IXUninstallDialog>(TXCustomUninstallEngine&)>;
  explicit TXUninstallEngine(IXUIEngineHost* host = nullptr, DialogFactory makeDialog = {});

 protected:
  void AfterConstruction() override;

 private:
  DialogFactory MakeDialog_;
  std::unique_ptr<IXUninstallDialog> OwnDialog_;
};

// The paths the log deletes (TXUIDelFileItem names, macros expanded), last item first,
// without empty or relative ones.
std::vector<std::string> DeletedFilePaths(const TXUIObjectList& items);
// "%s" in the template replaced by `value` (the first one; none: the template as it is).
std::string FormatTemplate(const std::string& text, const std::string& value);
