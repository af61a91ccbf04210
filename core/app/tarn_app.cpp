// The application object.
#include "core/app/tarn_app.h"

#include <utility>

#include "core/app/core_app.h"
#include "core/app/macros.h"
#include "core/app/msg_window.h"
#include "core/object/aspects.h"
#include "core/object/notification.h"

namespace {
// The first application object created stays the one TarnApp returns until its own destructor.
TXTarnApp* living = nullptr;
}

TXTarnApp::TXTarnApp(TXTarnCoreApp& core, std::string exeName, IXInstanceLocks* locks)
    : Core_(core),
      Locks_(locks),
      ExeName_(std::move(exeName)),
      ActivateMsg_(RegisterWindowMessage(kActivateApplicationMessage)) {
  // For example, "/opt/tarn/app.bin" gives ExePath_ "/opt/tarn/" and Title_ "app". Without a slash
  // the path is empty, and dot > 0 keeps a name like ".rc" whole.
  const std::size_t slash = ExeName_.rfind('/');
  ExePath_ = slash == std::string::npos ? std::string() : ExeName_.substr(0, slash + 1);
  Title_ = ExeName_.substr(slash == std::string::npos ? 0 : slash + 1);
  if (const std::size_t dot = Title_.rfind('.'); dot != std::string::npos && dot > 0)
    Title_.erase(dot);
  if (living == nullptr) living = this;
  // Registered with `this` as its object; the destructor removes the same pair.
  AddMacroExpander(&TXTarnApp::Expander, this);
}

TXTarnApp::~TXTarnApp() {
  RemoveMacroExpander(&TXTarnApp::Expander, this);
  if (living == this) living = nullptr;
}

bool TXTarnApp::CheckSingleInstance(const std::string& name) {
  if (Core_.IsTerminating() || Locks_ == nullptr) return false;
  // Each successful claim is kept in Held_, so calling again with another name holds a further
  // lock.
  std::unique_ptr<IXInstanceLock> lock = Locks_->Claim("Local\\" + name);
  if (!lock) return false;
  Held_.push_back(std::move(lock));
  return true;
}

bool TXTarnApp::HookMessage(TXWindowMessage& message) {
  // The ActivateMsg_ check matters because a failed registration gives 0, and a message numbered 0
  // must not be mistaken for the activation message.
  if (message.Msg == ActivateMsg_ && ActivateMsg_ != 0) {
    TXAppEngine& engine = Core_.Engine();
    switch (message.WParam) {
      case 0: {
        auto n = NewNotification<TXAppCustomActivateAspect>(TXCountMode::cmCounted, &engine);
        // The lParam is cut to 32 bits. The notification is delivered at once on the engine, not
        // queued.
        n->GetAspect()->Value = static_cast<int32_t>(message.LParam);
        engine.Notify(*n);
        break;
      }
      case 1: {
        auto n = NewNotification<TXAppOpenAspect>(TXCountMode::cmCounted, &engine);
        n->GetAspect()->Value = static_cast<int32_t>(message.LParam);
        engine.Notify(*n);
        break;
      }
      case 2: {
        auto n = NewNotification<TXAppTerminateAspect>(TXCountMode::cmCounted, &engine);
        engine.Notify(*n);
        break;
      }
      default:
        break;
    }
    // The message is not reported as handled, so the window's WindowProc still runs. For wParam 2
    // that also raises OnTerminate.
    return false;  // goes on to its window
  }
  bool handled = false;
  // Other messages are unhandled unless the message window's OnMessage sets handled.
  if (MessageWindow_ != nullptr && MessageWindow_->Events.OnMessage)
    MessageWindow_->Events.OnMessage(message, handled);
  return handled;
}

std::string TXTarnApp::Expand(std::string text) const {
  // Each replacement works on the result of the one before, in this order.
  text = ReplaceMacro(std::move(text), "<exe>", ExePath_);
  text = ReplaceMacro(std::move(text), "<exen>", ExeName_);
  return ReplaceMacro(std::move(text), "<data>", DataFolder_);
}

std::string TXTarnApp::Expander(const std::string& text, void* object) {
  // `object` is the `this` registered in the constructor.
  return static_cast<const TXTarnApp*>(object)->Expand(text);
}

TXTarnApp* TarnApp() { return living; }
