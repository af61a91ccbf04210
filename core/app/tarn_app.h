// The application object: the program's paths and title, the single-instance guard and
// the reaction to the framework's inter-process message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app/instance_lock.h"
#include "core/app/msg_protocol.h"
#include "core/object/object.h"

class TXTarnCoreApp;
class TXMsgWindow;

class TXTarnApp : public TXInitializableObject {
 public:
  // `exeName` is the full path of the program file; `locks` (may be null: no instance can
  // be claimed) must outlive the object.
  TXTarnApp(TXTarnCoreApp& core, std::string exeName, IXInstanceLocks* locks);
  ~TXTarnApp() override;
  TXTarnApp(const TXTarnApp&) = delete;
  TXTarnApp& operator=(const TXTarnApp&) = delete;

  // Folder of the program file, with a trailing "/".
  const std::string& ExePath() const { return ExePath_; }
  // Full path of the program file.
  const std::string& ExeName() const { return ExeName_; }
  // Empty unless a program sets it.
  const std::string& DataFolder() const { return DataFolder_; }
  void SetDataFolder(std::string folder) { DataFolder_ = std::move(folder); }
  // The application title: message windows take it as their title; the program file's
  // name without extension until set.
  const std::string& Title() const { return Title_; }
  void SetTitle(std::string title) { Title_ = std::move(title); }
  // The program version as the program states it.
  const std::string& Version() const { return Version_; }
  void SetVersion(std::string version) { Version_ = std::move(version); }

  // False at once when terminating; otherwise claims "Local\" + `name` and keeps it until
  // the process ends; false when another holder exists or the lock cannot be created.
  bool CheckSingleInstance(const std::string& name);

  // The message loop's view of a posted message: "TarnMActivateApplication" raises, by
  // wParam, TXAppCustomActivateAspect (0), TXAppOpenAspect (1) or TXAppTerminateAspect (2)
  // on the application engine and is not handled; any other goes to the message hook.
  // True when handled (the window procedure is then skipped).
  bool HookMessage(TXWindowMessage& message);
  // The message window whose OnMessage is the program's message hook, or null.
  TXMsgWindow* MessageWindow() const { return MessageWindow_; }
  void SetMessageWindow(TXMsgWindow* window) { MessageWindow_ = window; }

  // Replaces "<exe>", "<exen>", "<data>".
  std::string Expand(std::string text) const;

 private:
  static std::string Expander(const std::string& text, void* object);

  TXTarnCoreApp& Core_;
  IXInstanceLocks* Locks_;
  std::string ExeName_, ExePath_, DataFolder_, Title_, Version_;
  std::vector<std::unique_ptr<IXInstanceLock>> Held_;
  TXMsgWindow* MessageWindow_ = nullptr;
  uint32_t ActivateMsg_;
};

// The living application object, or null.
TXTarnApp* TarnApp();
