/*
 * Tests how TXEngine moves notifications from the observables it owns onto the main loop. Post
 * queues a notification and asks the loop for a wake-up, and the engine's window procedure then
 * drains the queue in posting order on the main thread. Send flushes the queue before it delivers
 * its own notification at once. Queued items are dropped when their observable is destroyed or
 * changes owner, and the loop's wake-ups are removed when the engine is destroyed. Further tests
 * cover drain time slices, a throwing handler, commands run through gears, and gear assembly.
 */
#include "core/engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/command.h"
#include "core/engine/main_waker.h"
#include "tests/core/engine/recorder.h"

namespace {

using Strings = std::vector<std::string>;

// Counts the wake-ups its window procedure handles.
class TXCountingEngine : public TXEngine {
 public:
  using TXEngine::TXEngine;
  // Counts each wake-up before the base engine drains, so a test can tell how many wake-ups one
  // batch of posts needed.
  bool WindowProc(uint32_t message) override {
    if (message == wmWakeup) ++Wakeups;
    return TXEngine::WindowProc(message);
  }
  int Wakeups = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  TXPlainMainLoop Loop;
  TXOwned<TXCountingEngine> Engine = Make<TXCountingEngine>(Loop, "Engine");
  TXRecorder Seen;
};

TEST_F(EngineTest, PostsFromABackgroundThreadArriveInTheMainThreadInOrderWithOneWakeup) {
  // Counted thread-safe because the background thread posts through it while the main thread
  // delivers.
  TXRef<TXObservable> worker = MakeCounted<TXObservable>(TXCountMode::cmThreadSafe);
  worker->SetOwner(Engine.get());
  worker->SubscribeAll(Seen.Handler());
  std::thread background([&] {
    for (const char* text : {"1", "2", "3"})
      worker->Post(TXRef<IXNotification>(LogLine(text, TXCountMode::cmThreadSafe)));
    // The quit request is queued after the wake-up, so the drain runs before Run returns 5.
    Loop.PostQuit(5);
  });
  background.join();  // all three wake-ups are pending before the loop runs
  EXPECT_EQ(Loop.Run(), 5);
  EXPECT_EQ(Seen.Seen, (Strings{"1", "2", "3"}));
  // Three posts made before any drain share a single wake-up.
  EXPECT_EQ(Engine->Wakeups, 1);
  for (auto id : Seen.Threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(EngineTest, ManyPostsWhileTheLoopRunsKeepTheirOrder) {
  TXRef<TXObservable> worker = MakeCounted<TXObservable>(TXCountMode::cmThreadSafe);
  worker->SetOwner(Engine.get());
  worker->SubscribeAll(Seen.Handler());
  std::thread background([&] {
    for (int i = 0; i < 2000; ++i)
      worker->Post(TXRef<IXNotification>(LogLine(std::to_string(i), TXCountMode::cmThreadSafe)));
    // Quit is requested after all 2000 posts, so the loop ends only once they are all drained.
    Loop.PostQuit(0);
  });
  Loop.Run();
  background.join();
  ASSERT_EQ(Seen.Seen.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(Seen.Seen[i], std::to_string(i));
}

TEST_F(EngineTest, PostsOfAnObservableDestroyedBeforeTheDrainAreNeverDelivered) {
  TXRecorder other;
  TXOwned<TXObservable> doomed = Make<TXObservable>();
  TXOwned<TXObservable> survivor = Make<TXObservable>();
  doomed->SetOwner(Engine.get());
  survivor->SetOwner(Engine.get());
  doomed->SubscribeAll(Seen.Handler());
  survivor->SubscribeAll(other.Handler());
  doomed->Post(LogLine("lost"));
  survivor->Post(LogLine("a"));
  doomed->Post(LogLine("lost"));
  survivor->Post(LogLine("b"));
  doomed.reset();
  // Four posts were queued, and the two from the destroyed observable left the queue with it.
  EXPECT_EQ(Engine->QueuedCount(), 2u);
  // ProcessPending returns true because no quit request is pending; compare the PostQuit test
  // below.
  EXPECT_TRUE(Loop.ProcessPending());
  EXPECT_TRUE(Seen.Seen.empty());
  EXPECT_EQ(other.Seen, (Strings{"a", "b"}));
}

TEST_F(EngineTest, OwnerChangeDropsWhatWasPostedToTheOldEngine) {
  TXCustomEngine second("second");
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SetOwner(Engine.get());
  obs->SubscribeAll(Seen.Handler());
  obs->Post(LogLine("old"));
  // Moving the observable to another engine drops what was queued on the old one.
  obs->SetOwner(&second);
  obs->Post(LogLine("new"));
  Loop.ProcessPending();
  EXPECT_TRUE(Seen.Seen.empty());
  // The second engine is drained by hand with DrainQueue.
  second.DrainQueue();
  EXPECT_EQ(Seen.Seen, Strings{"new"});
}

TEST_F(EngineTest, SendDeliversAtOnceAfterWhatWasAlreadyQueued) {
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SetOwner(Engine.get());
  obs->SubscribeAll(Seen.Handler());
  obs->Post(LogLine("posted"));
  // Send first delivers the queued post and then the sent notification, both before it returns.
  obs->Send(LogLine("sent"));
  EXPECT_EQ(Seen.Seen, (Strings{"posted", "sent"}));
}

TEST_F(EngineTest, WithoutOwnerPostIsPlainNotify) {
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SubscribeAll(Seen.Handler());
  // Without an owner there is no queue, so the handler runs inside Post.
  obs->Post(LogLine("now"));
  EXPECT_EQ(Seen.Seen, Strings{"now"});
}

TEST_F(EngineTest, AfterTheEngineGoesLatePostsAreDroppedNotDeliveredInThePostingThread) {
  TXRef<TXObservable> obs = MakeCounted<TXObservable>(TXCountMode::cmThreadSafe);
  obs->SetOwner(Engine.get());
  obs->SubscribeAll(Seen.Handler());
  obs->Post(LogLine("queued"));
  // Destroying the engine discards its queue and clears the observable's owner.
  Engine.reset();
  EXPECT_EQ(Loop.PendingCount(), 0u);  // its wake-ups went with it
  // A later post from another thread is dropped rather than delivered at once in that thread.
  std::thread([&] { obs->Post(TXRef<IXNotification>(LogLine("late", TXCountMode::cmThreadSafe))); })
      .join();
  EXPECT_TRUE(Seen.Seen.empty());
  EXPECT_EQ(obs->GetOwner(), nullptr);
}

TEST_F(EngineTest, WakeupDrainsAndKeepsAPendingQuitRequest) {
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SetOwner(Engine.get());
  obs->SubscribeAll(Seen.Handler());
  obs->Post(LogLine("1"));
  Loop.PostQuit(3);
  obs->Post(LogLine("2"));  // queued behind the quit request, still drained by the first wake-up
  // ProcessPending returns false because a quit request is pending, and Run then returns that code
  // at once.
  EXPECT_FALSE(Loop.ProcessPending());
  EXPECT_EQ(Seen.Seen, (Strings{"1", "2"}));
  EXPECT_EQ(Loop.Run(), 3);
}

// A waker that lets one wake-up deliver for a few milliseconds only, as a
// window's event loop does.
class TXSlicingLoop : public TXPlainMainLoop {
 public:
  // Caps each drain at 5 ms; whatever is left waits for another wake-up.
  int DrainMilliseconds() const override { return 5; }
};

TEST(EngineDrain, AWakeupDeliversForTheWakersTimeAndLeavesTheRestInOrder) {
  TXSlicingLoop loop;
  auto engine = Make<TXCountingEngine>(loop, "Engine");
  TXRecorder seen;
  // Each handler takes 2 ms, so 12 posts need about 24 ms of delivery.
  seen.OnRecord = [](IXNotification&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SetOwner(engine.get());
  obs->SubscribeAll(seen.Handler());
  Strings posted;
  for (int i = 0; i < 12; ++i) {
    posted.push_back(std::to_string(i));
    obs->Post(LogLine(posted.back()));
  }
  // Up to 20 loop passes, enough for each slice to get its own wake-up.
  for (int i = 0; i < 20 && seen.Seen.size() < posted.size(); ++i) loop.ProcessPending();
  EXPECT_EQ(seen.Seen, posted);
  // 24 ms of handlers in slices of 5 ms: the rest waited for new wake-ups.
  EXPECT_GE(engine->Wakeups, 3);
  // Send still delivers everything at once.
  seen.Seen.clear();
  seen.OnRecord = nullptr;
  for (int i = 0; i < 3; ++i) obs->Post(LogLine("q"));
  obs->Send(LogLine("s"));
  EXPECT_EQ(seen.Seen, (Strings{"q", "q", "q", "s"}));
}

TEST_F(EngineTest, ThrowingHandlerLeavesTheRestForTheNextDrain) {
  TXOwned<TXObservable> obs = Make<TXObservable>();
  obs->SetOwner(Engine.get());
  // Throws only for the text "bad". The recorder has already logged it by then, as the expectation
  // below shows.
  Seen.OnRecord = [](IXNotification& n) {
    if (n.GetAspect()->ClassOf().IsA(TXLogStringAspect::Class) &&
        static_cast<TXLogStringAspect*>(n.GetAspect())->Text == "bad")
      throw std::runtime_error("bad");
  };
  obs->SubscribeAll(Seen.Handler());
  obs->Post(LogLine("bad"));
  obs->Post(LogLine("next"));
  // The exception leaves ProcessPending. The failing notification is off the queue and the next
  // one stays.
  EXPECT_THROW(Loop.ProcessPending(), std::runtime_error);
  EXPECT_EQ(Engine->QueuedCount(), 1u);
  EXPECT_EQ(Seen.Seen, Strings{"bad"});
  // A fresh wake-up is pending for what was left, without any further post.
  EXPECT_TRUE(Loop.ProcessPending());
  EXPECT_EQ(Seen.Seen, (Strings{"bad", "next"}));
}

class TXRecordingCommand : public TXCommand {
 public:
  // Allowed fixes the answer CanExecute gives.
  explicit TXRecordingCommand(bool allowed) : Allowed(allowed) {}
  bool CanExecute() override { return Allowed; }
  void Execute() override {
    Ran = true;
    Thread = std::this_thread::get_id();
  }
  bool Allowed;
  // Atomic because the test reads it while another thread has held the command.
  std::atomic<bool> Ran{false};
  std::thread::id Thread;
};

class TXRecordingGear : public TXGear {
 public:
  using TXGear::TXGear;
  // Counts every command that reaches the gear, then leaves it to the base class whether the
  // command runs.
  void ExecuteCommand(IXCommand& command) override {
    ++Executed;
    TXGear::ExecuteCommand(command);
  }
  void Assemble(IXNotification&) override { ++Assembled; }
  int Executed = 0;
  int Assembled = 0;
};

TEST_F(EngineTest, CommandPostedThroughAGearRunsInTheMainThreadIfItCanExecute) {
  TXRecordingGear& gear = Engine->AddGear(Make<TXRecordingGear>("worker"));
  auto yes = MakeCounted<TXRecordingCommand>(TXCountMode::cmThreadSafe, true);
  auto no = MakeCounted<TXRecordingCommand>(TXCountMode::cmThreadSafe, false);
  std::thread([&] {
    // Posted from a worker thread; nothing runs until the main thread processes the loop.
    gear.PostThroughOwner(TXRef<IXMessage>(yes));
    gear.PostThroughOwner(TXRef<IXMessage>(no));
  }).join();
  EXPECT_FALSE(yes->Ran);
  Loop.ProcessPending();
  // Both commands reach the gear, but only the one whose CanExecute is true runs.
  EXPECT_EQ(gear.Executed, 2);
  EXPECT_TRUE(yes->Ran);
  EXPECT_EQ(yes->Thread, std::this_thread::get_id());
  EXPECT_FALSE(no->Ran);
}

TEST_F(EngineTest, AssemblyReachesEveryGearOnceAndDestructionUnwiresThem) {
  TXRecordingGear& a = Engine->AddGear(Make<TXRecordingGear>("a"));
  TXRecordingGear& b = Engine->AddGear(Make<TXRecordingGear>("b"));
  // AddGear makes the engine the gear's owner and returns the gear by reference.
  EXPECT_EQ(a.GetOwner(), Engine.get());
  Engine->AssembleGears();
  Engine->AssembleGears();
  // The second AssembleGears call does not reach any gear again.
  EXPECT_EQ(a.Assembled, 1);
  EXPECT_EQ(b.Assembled, 1);
  // A gear's queued message must not outlive the gear.
  a.PostThroughOwner(LogLine("pending"));
  Engine.reset();
}

// A background thread frees a worker while the main thread delivers to it.
TEST_F(EngineTest, SenderReleasedInAnotherThreadDuringDeliveryIsFreedSafely) {
  TXRef<TXObservable> obs = MakeCounted<TXObservable>(TXCountMode::cmThreadSafe);
  obs->SetOwner(Engine.get());
  std::atomic<bool> inHandler{false};
  std::atomic<bool> released{false};
  // Marks that delivery has begun, then waits up to 1000 yields for the other thread's release.
  Seen.OnRecord = [&](IXNotification&) {
    inHandler = true;
    // Let the other thread reach the destruction while this delivery runs.
    for (int i = 0; i < 1000 && !released; ++i) std::this_thread::yield();
  };
  obs->SubscribeAll(Seen.Handler());
  obs->Post(TXRef<IXNotification>(LogLine("x", TXCountMode::cmThreadSafe)));
  std::thread background([&] {
    while (!inHandler) std::this_thread::yield();
    obs.reset();  // the delivery in progress keeps it alive until it ends
    released = true;
  });
  Loop.ProcessPending();
  background.join();
  // The delivery finished and recorded its text, even though the last outside reference was
  // dropped while it ran.
  EXPECT_EQ(Seen.Seen, Strings{"x"});
  EXPECT_TRUE(released);
}

}  // namespace
