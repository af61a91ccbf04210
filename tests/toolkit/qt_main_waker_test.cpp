/*
 * Checks that notifications posted through an engine built on TXQtMainWaker are handled on Qt's
 * main thread: 500 posts from a background thread arrive there in order, an engine destroyed with
 * a post pending leaves no wakeup counted, and a throwing handler does not stop later deliveries.
 * SpinUntil pumps the event loop in waits of up to 50 ms until its condition holds, with a 20
 * second ceiling so a broken waker fails a test instead of hanging it.
 */
#include "toolkit/qt_main_waker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <thread>
#include <vector>

#include "core/engine/engine.h"
#include "tests/core/engine/recorder.h"

namespace {

// Runs Qt's event loop until `done` or a generous guard against hanging runs out.
template <class F>
bool SpinUntil(F done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Checks once more after the loop, so a condition met on the last pass still counts.
  return done();
}

TEST(QtMainWakerTest, PostsFromABackgroundThreadReachWidgetsInOrderOnTheMainThread) {
  TXQtMainWaker waker;
  auto engine = Make<TXEngine>(waker);
  auto worker = MakeCounted<TXObservable>(TXCountMode::cmThreadSafe);
  // With the engine as owner, the worker's posts are delivered through the engine's waker.
  worker->SetOwner(engine.get());
  QLabel label;
  TXRecorder seen;
  seen.OnRecord = [&](IXNotification& n) {
    label.setText(QString::fromStdString(static_cast<TXLogStringAspect*>(n.GetAspect())->Text));
  };
  worker->Subscribe(TXLogStringAspect::Class, seen.Handler());

  constexpr int count = 500;
  std::thread thread([&] {
    for (int i = 0; i < count; ++i) worker->Post(LogLine(std::to_string(i), TXCountMode::cmThreadSafe));
  });
  // The worker thread may still be posting while the main thread spins; it is joined only after
  // all 500 have been seen.
  ASSERT_TRUE(SpinUntil([&] { return seen.Seen.size() == count; }));
  thread.join();
  // Order check: entry i must hold the text posted i-th, "0" through "499".
  for (int i = 0; i < count; ++i) ASSERT_EQ(seen.Seen[i], std::to_string(i));
  for (std::thread::id id : seen.Threads) ASSERT_EQ(id, std::this_thread::get_id());
  // The label held the last text handled, so it must read "499".
  EXPECT_EQ(label.text(), QString::number(count - 1));
  // Detaches the worker before the engine goes.
  worker->SetOwner(nullptr);
}

TEST(QtMainWakerTest, AnEngineThatGoesAwayLeavesNoWakeupBehind) {
  TXQtMainWaker waker;
  {
    auto engine = Make<TXEngine>(waker);
    auto n = LogLine("never");
    engine->Post(n);
    // One post leaves exactly one pending wakeup.
    EXPECT_EQ(waker.PendingCount(), 1u);
  }
  // Destroying the engine takes its pending wakeup with it.
  EXPECT_EQ(waker.PendingCount(), 0u);
  QCoreApplication::processEvents();  // the event already posted finds nothing to wake
}

TEST(QtMainWakerTest, AThrowingHandlerDoesNotEscapeTheEventLoopAndTheRestIsDelivered) {
  TXQtMainWaker waker;
  auto engine = Make<TXEngine>(waker);
  TXRecorder seen;
  seen.OnRecord = [](IXNotification& n) {
    if (static_cast<TXLogStringAspect*>(n.GetAspect())->Text == "bad") throw std::runtime_error("bad");
  };
  engine->Subscribe(TXLogStringAspect::Class, seen.Handler());
  engine->Post(LogLine("bad"));
  engine->Post(LogLine("good"));
  ASSERT_TRUE(SpinUntil([&] { return seen.Seen.size() == 2; }));
  // "bad" was recorded before its handler threw, and "good" was still delivered after it.
  EXPECT_EQ(seen.Seen, (std::vector<std::string>{"bad", "good"}));
}

}  // namespace
