// The hidden message window: found by other processes by class and title, asked to
// close through the framework's message, and the holder of the application-wide events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/msg_protocol.h"
#include "core/engine/gear.h"
#include "core/object/aspect.h"

// The silent abort: never passed to OnException.
class EXAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// The application-wide events; the living message window created last receives them.
// The user-interface layer raises most of them; the window raises OnMessage (through the
// application object's hook) and OnException (through HandleAppException).
struct TXAppEvents {
  std::function<void()> OnActionExecute, OnActionUpdate, OnActivate, OnDeactivate, OnIdle,
      OnHelp, OnHint, OnMinimize, OnRestore, OnShowHint, OnShortCut, OnSettingChange,
      OnModalBegin, OnModalEnd;
  std::function<void(std::exception_ptr)> OnException;
  std::function<void(TXWindowMessage& message, bool& handled)> OnMessage;
  // Restores the application when minimised, else brings it to the front.
  std::function<void()> OnBringToFront;
};

// What a message from another process carries to the main thread.
class TXMsgCallAspect : public TXCustomAspect {
  XASPECT_CLASS(TXMsgCallAspect, TXCustomAspect)
  struct TXPending {
    std::mutex Lock;
    std::condition_variable Done;
    std::optional<int64_t> Result;
    bool Abandoned = false;
  };
  TXWindowMessage Message;
  std::shared_ptr<TXPending> Pending;  // null for posted messages
};

// Create it with Make or MakeCounted (its set-up runs after construction), on the main
// thread, after the core application and application objects, and free it before them and
// never from inside one of its own handlers (schedule that with CallLater).
class TXMsgWindow : public TXCustomGear, public IXMsgReceiver {
 public:
  explicit TXMsgWindow(std::string name = {});
  ~TXMsgWindow() override;

  // The window class other processes find it by.
  const std::string& WindowClass() const { return Class_; }
  // The application title when the window was created.
  const std::string& Title() const { return Title_; }
  // True when other processes can reach it.
  bool IsListening() const { return Port_ != nullptr; }

  // Handles one message on the main thread and returns its result:
  // "TarnMActivateApplication" with wParam 2 raises OnTerminate (1); WM_COPYDATA brings
  // the application forward for data code 1 and raises OnWMCopyData (1); anything else
  // goes to OnXMessage and, unless marked handled there, answers 0.
  virtual int64_t WindowProc(TXWindowMessage& message);

  // From the port's thread: queues the message for the main thread and, when sent,
  // waits up to `waitMs` for the result.
  std::pair<TXMsgStatus, int64_t> Receive(TXMsgRequest request, uint32_t waitMs) override;

  // Events of this window.
  std::function<void(TXWindowMessage& message, bool& handled)> OnXMessage;
  std::function<void(int32_t value)> OnOpen;
  std::function<void()> OnTerminate;
  std::function<void(int64_t sender, const std::string& text, uint64_t code)> OnWMCopyData;
  // The application-wide events while this is the receiving window.
  TXAppEvents Events;

  // The window receiving the application-wide events, or null.
  static TXMsgWindow* Active();
  // Passes an exception escaping a handler on: never a silent abort; to the active
  // window's OnException when assigned; otherwise dropped.
  static void HandleAppException(std::exception_ptr error);

 protected:
  void AfterConstruction() override;
  void BeginDestruction() override;

 private:
  void Call(IXNotification& notification);
  void Opened(IXNotification& notification);
  // Closes the port, answers waiting senders and unhooks; runs once.
  void Close();

  std::string Class_ = kMsgWindowClass;
  std::string Title_;
  uint32_t ActivateMsg_;
  std::unique_ptr<IXMsgPort> Port_;
  std::mutex PendingLock_;
  std::vector<std::weak_ptr<TXMsgCallAspect::TXPending>> Pending_;
  bool Closing_ = false;
  bool Closed_ = false;
};
