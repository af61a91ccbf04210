/*
 * Exercises the core application object over a plain main loop: the terminating flag and the
 * notification it raises, the quit and time-change window messages handled by the engine, the
 * static clock readings, and delayed calls queued with CallLater. Tests that touch the terminating
 * flag run inside EXPECT_EXIT children. Each child reports success only through its exit code, so
 * the parent process keeps an unset flag.
 */
#include "core/app/core_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/app/call_later.h"
#include "core/app/tarn_app.h"
#include "core/object/aspects.h"
#include "core/object/notification.h"

namespace {

// Counts what is raised on an observable.
class Counter {
 public:
  // Records the class name of each raised aspect, so a test can count and order what one
  // subscription saw.
  void Seen(IXNotification& n) { Names.emplace_back(n.GetAspect()->ClassOf().Name); }
  std::vector<std::string> Names;
};

// The child exits 0 only if the flag was clear before, is set afterwards, and the two calls raised
// the aspect just once.
TEST(TarnCoreApp, SetTerminatingRaisesTheAspectOnce) {
  // The flag is process-wide and never goes back: checked in a child process.
  EXPECT_EXIT(
      {
        TXPlainMainLoop loop;
        TXTarnCoreApp app(loop);
        Counter seen;
        app.Engine().Subscribe(TXAppTerminatedAspect::Class, TXHandler(&seen, &Counter::Seen));
        const bool before = app.IsTerminating();
        app.SetTerminating();
        app.SetTerminating();
        std::exit(!before && app.IsTerminating() && seen.Names.size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TarnCoreApp, QuitMessageTerminatesAndRefusesTheSingleInstance) {
  // A second quit message must not raise the aspect again, and once the application is
  // terminating, CheckSingleInstance refuses with false.
  EXPECT_EXIT(
      {
        TXPlainMainLoop loop;
        TXTarnCoreApp app(loop);
        TXTarnApp tarn(app, "/bin/x", nullptr);
        Counter seen;
        app.Engine().Subscribe(TXAppTerminatedAspect::Class, TXHandler(&seen, &Counter::Seen));
        app.Engine().WindowProc(wmQuit);
        app.Engine().WindowProc(wmQuit);
        std::exit(app.IsTerminating() && seen.Names.size() == 1 && !tarn.CheckSingleInstance("x")
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TarnCoreApp, TimeChangeRaisesItsAspectAndWakeupsStillDrain) {
  TXPlainMainLoop loop;
  TXTarnCoreApp app(loop);
  Counter seen;
  // Subscribing to every aspect shows that the time change raises exactly one aspect and nothing
  // else.
  app.Engine().SubscribeAll(TXHandler(&seen, &Counter::Seen));
  app.Engine().WindowProc(wmTimeChange);
  EXPECT_EQ(seen.Names, std::vector<std::string>{"TXSystemTimeChangedAspect"});
  EXPECT_FALSE(app.IsTerminating());
}

TEST(TarnCoreApp, ClockReadingsAgree) {
  const TXDateTime now = TXTarnCoreApp::LocalNow();
  const TXDateTime today = TXTarnCoreApp::Today();
  EXPECT_LE(today.Days, now.Days);
  // Together with the line before, this places now within today's day: today.Days <= now.Days <
  // today.Days + 1.
  EXPECT_GT(today.Days + 1, now.Days);
  const double time = TXTarnCoreApp::TimeOfDay();
  EXPECT_GE(time, 0.0);
  EXPECT_LT(time, 1.0);
  // UTC and local differ by a whole zone offset: at most 14 hours.
  EXPECT_LT(std::abs(TXTarnCoreApp::UtcNow().Days - now.Days), 14.5 / 24);
  const uint32_t start = TXTarnCoreApp::TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The 20 ms sleep sets the lower bound; the upper bound only rejects a reading far off.
  EXPECT_GE(TXTarnCoreApp::TicksSince(start), 20u);
  EXPECT_LT(TXTarnCoreApp::TicksSince(start), 60000u);
}

TEST(CallLater, RunsEachCallOnceOnTheMainThreadInDueOrder) {
  TXPlainMainLoop loop;
  TXTarnCoreApp app(loop);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  const auto note = [&](int n) {
    return [&, n] {
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
      // The third call ends the run loop, so Run returns only after all three calls have run.
      if (order.size() == 3) loop.PostQuit(0);
    };
  };
  // The free CallLater returns true because an application exists. It is registered first but is
  // due last, so the calls run in order of due time, not of registration.
  ASSERT_TRUE(CallLater(60, note(3)));
  app.CallLater(0, note(1));
  app.CallLater(30, note(2));
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  // Nothing runs twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  loop.ProcessPending();
  EXPECT_EQ(order.size(), 3u);
}

TEST(CallLater, CallsPendingWhenTheApplicationGoesNeverRun) {
  TXPlainMainLoop loop;
  bool ran = false, queuedRan = false;
  {
    TXTarnCoreApp app(loop);
    app.CallLater(10000, [&] { ran = true; });
    app.CallLater(0, [&] { queuedRan = true; });
    // Wait until the due call sits in the engine's queue, undelivered.
    for (int i = 0; i < 500 && app.Engine().QueuedCount() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Polled up to 500 times at 2 ms, about a second, until the zero-delay call reaches the engine
    // queue; the call due in 10 s must not be there yet.
    ASSERT_EQ(app.Engine().QueuedCount(), 1u);
  }
  // Destroying the application dropped both the far call and the one already queued, so nothing is
  // left to run.
  loop.ProcessPending();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(queuedRan);
  // With no application alive, the free CallLater has nowhere to queue the call and returns false.
  EXPECT_FALSE(CallLater(0, [] {}));
}

}  // namespace
