// The core application object.
#include "core/app/core_app.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "core/app/call_later.h"
#include "core/engine/terminating.h"
#include "core/object/aspects.h"
#include "core/object/notification.h"

namespace {
// Set by the first constructed app only; a second app neither replaces it nor clears it.
TXTarnCoreApp* living = nullptr;
}

bool TXAppEngine::WindowProc(uint32_t message) {
  if (message == wmQuit) {
    // Only the living app's own engine goes through the app, which also raises
    // TXAppTerminatedAspect; any other engine just sets the process flag.
    if (TXTarnCoreApp* app = TarnCoreApp(); app != nullptr && &app->Engine() == this)
      app->SetTerminating();
    else
      ::SetTerminating();
  } else if (message == wmTimeChange) {
    // Raised synchronously on this engine before the message is passed on to the base class.
    auto n = NewNotification<TXSystemTimeChangedAspect>(TXCountMode::cmCounted, this);
    Notify(*n);
  }
  return TXEngine::WindowProc(message);
}

// Later_ needs *Engine_, so Engine_ must be built first, which the member order provides.
TXTarnCoreApp::TXTarnCoreApp(IXMainWaker& waker)
    : Engine_(Make<TXAppEngine>(waker, "Application")),
      Later_(std::make_unique<TXLaterCalls>(*Engine_)) {
  if (living == nullptr) living = this;
}

TXTarnCoreApp::~TXTarnCoreApp() {
  // Cleared first, so the free CallLater returns false while the object is being torn down.
  if (living == this) living = nullptr;
  Later_.reset();  // its thread posts into the engine
  Engine_.reset();
}

bool TXTarnCoreApp::IsTerminating() const { return ::IsTerminating(); }

void TXTarnCoreApp::SetTerminating() {
  if (Raised_) return;
  // Later calls return early; the process flag is set before notifying so handlers already see
  // IsTerminating true.
  Raised_ = true;
  ::SetTerminating();
  auto n = NewNotification<TXAppTerminatedAspect>(TXCountMode::cmCounted, Engine_.get());
  Engine_->Notify(*n);
}

void TXTarnCoreApp::CallLater(uint32_t milliseconds, std::function<void()> method) {
  Later_->Add(milliseconds, std::move(method));
}

TXDateTime TXTarnCoreApp::LocalNow() {
  return TXDateTime::FromSystemClock(std::chrono::system_clock::now());
}

TXDateTime TXTarnCoreApp::UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  // floor<days> splits the instant at UTC midnight; an instant 13:05:07.250 past it gives 13, 5, 7
  // and 250.
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<milliseconds>(now - day)};
  const auto t = TXDateTime::FromCivil(static_cast<int>(ymd.year()),
                                       static_cast<int>(static_cast<unsigned>(ymd.month())),
                                       static_cast<int>(static_cast<unsigned>(ymd.day())),
                                       static_cast<int>(hms.hours().count()),
                                       static_cast<int>(hms.minutes().count()),
                                       static_cast<int>(hms.seconds().count()),
                                       static_cast<int>(hms.subseconds().count()));
  // A default TXDateTime when FromCivil rejects the fields.
  return t.value_or(TXDateTime{});
}

TXDateTime TXTarnCoreApp::Today() { return TXDateTime{std::trunc(LocalNow().Days)}; }

double TXTarnCoreApp::TimeOfDay() {
  const double days = LocalNow().Days;
  // fabs keeps the fraction positive for negative serials: 45000.75 gives 0.75 and -1.25 gives
  // 0.25.
  return std::fabs(days - std::trunc(days));
}

uint32_t TXTarnCoreApp::TickCount() {
  // The steady clock counts from system start on Linux (CLOCK_MONOTONIC).
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Truncation to 32 bits wraps about every 49.7 days; TicksSince relies on unsigned subtraction
  // across one such wrap.
  return static_cast<uint32_t>(ms.count());
}

TXTarnCoreApp* TarnCoreApp() { return living; }

bool CallLater(uint32_t milliseconds, std::function<void()> method) {
  if (living == nullptr) return false;
  living->CallLater(milliseconds, std::move(method));
  return true;
}
