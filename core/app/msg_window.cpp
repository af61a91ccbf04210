// The hidden message window.
#include "core/app/msg_window.h"

#include <chrono>
#include <utility>

#include "core/app/core_app.h"
#include "core/app/tarn_app.h"
#include "core/object/aspects.h"
#include "core/object/notification.h"

namespace {
// The window that receives the application-wide events. AfterConstruction sets it to the newest
// window, and Close clears it only while it still points here, so closing an older window leaves a
// newer one active.
TXMsgWindow* active = nullptr;
}

// The activation name is registered here because registered numbers differ per process, and
// WindowProc must compare against this process's number. Set-up that needs other objects waits for
// AfterConstruction.
TXMsgWindow::TXMsgWindow(std::string name)
    : TXCustomGear(std::move(name)),
      ActivateMsg_(RegisterWindowMessage(kActivateApplicationMessage)) {}

TXMsgWindow::~TXMsgWindow() { Close(); }

void TXMsgWindow::AfterConstruction() {
  TXCustomGear::AfterConstruction();
  // Notifications that Receive posts from the port's thread reach Call through this subscription,
  // on the main thread.
  Subscribe(TXMsgCallAspect::Class, TXHandler(this, &TXMsgWindow::Call));
  TXTarnApp* app = TarnApp();
  if (app != nullptr) {
    Title_ = app->Title();
    app->SetMessageWindow(this);
  }
  if (TXTarnCoreApp* core = TarnCoreApp()) {
    // The engine becomes the owner only when no owner was given. Receive's Post then goes through
    // the engine's queue.
    if (GetOwner() == nullptr) SetOwner(&core->Engine());
    core->Engine().Subscribe(TXAppOpenAspect::Class, TXHandler(this, &TXMsgWindow::Opened));
  }
  // The port opens last, so a Receive arriving at once on the port's thread already finds Title_
  // and the owner set.
  active = this;
  // Reachable only with an engine to carry messages to the main thread.
  if (IXMsgPortFactory* factory = MsgPortFactory(); factory != nullptr && GetOwner() != nullptr)
    Port_ = factory->Open(Class_, Title_, *this);
}

void TXMsgWindow::BeginDestruction() {
  Close();
  TXCustomGear::BeginDestruction();
}

void TXMsgWindow::Close() {
  if (Closed_) return;
  Closed_ = true;
  {
    // Closing_ is set under the same lock that Receive checks, so no sender can register after
    // this sweep. Each waiting sender is marked Abandoned and woken, and its Receive returns
    // msNoResult instead of waiting forever.
    std::lock_guard guard(PendingLock_);
    Closing_ = true;
    for (auto& weak : Pending_) {
      if (auto p = weak.lock()) {
        std::lock_guard inner(p->Lock);
        p->Abandoned = true;
        p->Done.notify_all();
      }
    }
    Pending_.clear();
  }
  Port_.reset();  // joins the port's thread
  if (TXTarnApp* app = TarnApp(); app != nullptr && app->MessageWindow() == this)
    app->SetMessageWindow(nullptr);
  if (TXTarnCoreApp* core = TarnCoreApp())
    core->Engine().Unsubscribe(TXAppOpenAspect::Class, TXHandler(this, &TXMsgWindow::Opened));
  if (active == this) active = nullptr;
  SetOwner(nullptr);
}

TXMsgWindow* TXMsgWindow::Active() { return active; }

// The error is rethrown only to test its type. EXAbort is dropped silently, and any other
// exception goes to the active window's OnException, not to this window's.
void TXMsgWindow::HandleAppException(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EXAbort&) {
    return;
  } catch (...) {
  }
  if (active != nullptr && active->Events.OnException) active->Events.OnException(error);
}

int64_t TXMsgWindow::WindowProc(TXWindowMessage& message) {
  // Only wParam 2 is taken here and answered 1. Other values of the activation message fall
  // through to OnXMessage below.
  if (message.Msg == ActivateMsg_ && message.WParam == 2) {
    if (OnTerminate) OnTerminate();
    return 1;
  }
  // WM_COPYDATA is always answered 1. Data code 1 also brings the application forward before
  // OnWMCopyData gets the text up to the first NUL.
  if (message.Msg == wmCopyData) {
    if (message.CopyDataCode == 1 && Events.OnBringToFront) Events.OnBringToFront();
    if (OnWMCopyData)
      OnWMCopyData(message.Sender, CopyDataText(message.CopyData), message.CopyDataCode);
    return 1;
  }
  bool handled = false;
  if (OnXMessage) OnXMessage(message, handled);
  // Result counts only when the handler also sets handled. For example, Result set to 5 without
  // handled answers 0.
  return handled ? message.Result : 0;
}

std::pair<TXMsgStatus, int64_t> TXMsgWindow::Receive(TXMsgRequest request, uint32_t waitMs) {
  // An empty class or title in the request matches any window.
  if ((!request.WindowClass.empty() && request.WindowClass != Class_) ||
      (!request.Title.empty() && request.Title != Title_))
    return {TXMsgStatus::msNotMine, 0};
  auto n = NewNotification<TXMsgCallAspect>(TXCountMode::cmThreadSafe, this);
  n->GetAspect()->Message = std::move(request.Message);
  const bool posted = n->GetAspect()->Message.Posted;
  std::shared_ptr<TXMsgCallAspect::TXPending> pending;
  {
    std::lock_guard guard(PendingLock_);
    // Checked under PendingLock_ so a sender cannot register after Close has swept Pending_ and
    // then wait with nobody to wake it.
    if (Closing_) return {TXMsgStatus::msNoResult, 0};
    if (!posted) {
      pending = std::make_shared<TXMsgCallAspect::TXPending>();
      // Expired entries are pruned so Pending_ does not grow with every sent message. An entry
      // expires once Receive and the notification both drop their references.
      std::erase_if(Pending_, [](const auto& w) { return w.expired(); });
      Pending_.push_back(pending);
      n->GetAspect()->Pending = pending;
    }
  }
  // Without an owner Post would run the handler here, off the main thread.
  if (GetOwner() == nullptr) return {TXMsgStatus::msNoResult, 0};
  Post(TXRef<IXNotification>(n));
  // This thread's reference is dropped, so the notification lives only as long as the queue holds
  // it.
  n.reset();
  if (posted) return {TXMsgStatus::msQueued, 0};
  std::unique_lock lock(pending->Lock);
  const auto answered = [&] { return pending->Result.has_value() || pending->Abandoned; };
  // The wait ends on a result, on Abandoned set by Close, or on the timeout. For example, waitMs
  // 500 with a handler taking 800 ms gives msNoResult.
  if (waitMs == kMsgWaitForever)
    pending->Done.wait(lock, answered);
  else
    pending->Done.wait_for(lock, std::chrono::milliseconds(waitMs), answered);
  if (pending->Result) return {TXMsgStatus::msHandled, *pending->Result};
  // The lock is still held here, so marking Abandoned tells a late Call to store nothing.
  pending->Abandoned = true;
  return {TXMsgStatus::msNoResult, 0};
}

// Runs on the main thread for each notification from Receive. Exceptions from the hook or the
// window procedure go to HandleAppException, and the result then stays 0, but the waiting sender
// is still signalled.
void TXMsgWindow::Call(IXNotification& notification) {
  auto* aspect = static_cast<TXMsgCallAspect*>(notification.GetAspect());
  TXWindowMessage& message = aspect->Message;
  int64_t result = 0;
  try {
    TXTarnApp* app = TarnApp();
    // Posted messages pass through the message loop's hook first; sent ones do not.
    const bool handled = message.Posted && app != nullptr && app->HookMessage(message);
    result = handled ? message.Result : WindowProc(message);
  } catch (...) {
    HandleAppException(std::current_exception());
  }
  // Only sent messages carry Pending. An abandoned sender is notified too, but it has already
  // stopped waiting.
  if (auto& pending = aspect->Pending) {
    std::lock_guard lock(pending->Lock);
    if (!pending->Abandoned) pending->Result = result;
    pending->Done.notify_all();
  }
}

// Value is the lParam that HookMessage put into TXAppOpenAspect for wParam 1.
void TXMsgWindow::Opened(IXNotification& notification) {
  if (OnOpen) OnOpen(static_cast<TXAppOpenAspect*>(notification.GetAspect())->Value);
}
