// The core application object: the application engine, the terminating flag, the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/engine/engine.h"
#include "core/engine/main_waker.h"
#include "core/object/date_time.h"
#include "core/object/object.h"

class TXLaterCalls;

// Window messages the application engine answers besides the wake-up.
inline constexpr uint32_t wmQuit = 18;
inline constexpr uint32_t wmTimeChange = 30;

// The program's engine: the quit message sets the terminating flag, a change of the
// system clock raises TXSystemTimeChangedAspect.
class TXAppEngine : public TXEngine {
 public:
  using TXEngine::TXEngine;
  bool WindowProc(uint32_t message) override;
};

// The first of the process-wide objects; created before and freed after the others.
class TXTarnCoreApp : public TXObject {
 public:
  // `waker` is the program's main loop and must outlive the object.
  explicit TXTarnCoreApp(IXMainWaker& waker);
  ~TXTarnCoreApp() override;

  // The application engine.
  TXAppEngine& Engine() { return *Engine_; }
  // True once the program began to close; any thread.
  bool IsTerminating() const;
  // The first call sets the flag and raises TXAppTerminatedAspect on the engine; later
  // calls do nothing. Main thread.
  void SetTerminating();
  // Calls `method` once on the main thread (through the engine's queue) after
  // `milliseconds`; calls still pending when the object goes are dropped.
  void CallLater(uint32_t milliseconds, std::function<void()> method);

  // Local date and time.
  static TXDateTime LocalNow();
  // The system clock in UTC, as a date serial.
  static TXDateTime UtcNow();
  // Today's date (local, no time part).
  static TXDateTime Today();
  // The local time of day as a fraction of a day.
  static double TimeOfDay();
  // Milliseconds since system start, wrapping at 2^32 like the system's tick count.
  static uint32_t TickCount();
  // Milliseconds from `since` (a TickCount reading) to now, across one wrap.
  static uint32_t TicksSince(uint32_t since) { return TickCount() - since; }

 private:
  TXOwned<TXAppEngine> Engine_;
  std::unique_ptr<TXLaterCalls> Later_;
  bool Raised_ = false;
};

// The living core application object, or null.
TXTarnCoreApp* TarnCoreApp();
// `CallLater` on the living core application object; false without one.
bool CallLater(uint32_t milliseconds, std::function<void()> method);
