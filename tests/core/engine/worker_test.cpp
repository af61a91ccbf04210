/*
 * Tests the stop state of a worker. Finish stores a result and Cancel stores code 1, and each
 * announces termination to subscribers. Once a worker has stopped, later calls leave its result
 * alone, except that a Cancel always sets code 1. Other tests cover the worker as sender,
 * observers that throw, cross-thread races, and a background thread whose progress and posts reach
 * the loop's thread.
 */
#include "core/engine/worker.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/engine/engine.h"
#include "core/engine/main_waker.h"
#include "core/engine/progress.h"
#include "tests/core/engine/recorder.h"

namespace {

using Strings = std::vector<std::string>;

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { W->SubscribeAll(Seen.Handler()); }
  TXRef<TXWorker> W = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
  TXRecorder Seen;
};

TEST_F(WorkerTest, StopSequences) {
  struct Case {
    const char* name;
    std::vector<int> steps;  // >= 0: Finish with that code; -1: Cancel
    int code;
    Strings announced;
  };
  // A first Finish announces the operation and then the task, and a second Finish changes nothing.
  // A Cancel announces only the task, whether it comes before or after a Finish.
  const std::string op = "TXOperationTerminatedAspect", task = "TXTaskTerminatedAspect";
  const std::vector<Case> cases = {
      {"finish", {0}, 0, {op, task}},
      {"finish twice", {44, 0}, 44, {op, task}},
      {"finish after cancel", {-1, 0}, 1, {task}},
      {"cancel after finish", {0, -1}, 1, {op, task, task}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset clears the stop left by the previous case, so each sequence starts on a running
    // worker.
    W->Reset();
    Seen.Seen.clear();
    for (int s : c.steps) {
      if (s < 0) W->Cancel();
      else W->Finish(TXErrorData::Make(s, 0, {}));
    }
    EXPECT_TRUE(W->IsStopped());
    EXPECT_EQ(W->GetResult().Code, c.code);
    EXPECT_EQ(W->IsCancelled(), c.code == 1);
    EXPECT_EQ(Seen.Seen, c.announced);
  }
  W->Reset();
  EXPECT_FALSE(W->IsStopped());
  EXPECT_FALSE(ShouldStop(W.get()));
}

TEST_F(WorkerTest, FinishWithCodeOneCountsAsCancelled) {
  W->Finish(TXErrorData::Make(1, 0, {}));
  EXPECT_TRUE(W->IsCancelled());
}

TEST_F(WorkerTest, FinishAnnouncesNameAndResultWithTheWorkerAsSender) {
  W->SetName("DeepScan");
  TXErrorData seenResult;
  std::string seenName;
  TXObject* sender = nullptr;
  Seen.OnRecord = [&](IXNotification& n) {
    sender = n.GetSender();
    if (auto* a = dynamic_cast<TXOperationTerminatedAspect*>(n.GetAspect())) {
      seenName = a->Name;
      seenResult = a->Result;
    }
  };
  W->Finish(TXErrorData::Make(13, 2, "/dev/sdb1"));
  EXPECT_EQ(seenName, "DeepScan");
  EXPECT_EQ(seenResult.Code, 13);
  EXPECT_EQ(seenResult.Text, "/dev/sdb1");
  EXPECT_EQ(sender, static_cast<TXObject*>(W.get()));
}

TEST_F(WorkerTest, ThrowingObserverKeepsTheStoredStop) {
  // The throw escapes Finish after the operation announcement. Yet the worker stays stopped with
  // code 12, and the task announcement never arrives.
  Seen.OnRecord = [](IXNotification&) { throw std::runtime_error("observer"); };
  EXPECT_THROW(W->Finish(TXErrorData::Make(12, 0, {})), std::runtime_error);
  EXPECT_TRUE(W->IsStopped());
  EXPECT_EQ(W->GetResult().Code, 12);
  EXPECT_EQ(Seen.Seen, Strings{"TXOperationTerminatedAspect"});
}

TEST(Worker, PlainWorkerNeverStopsAndHasTheEmptyProgress) {
  // A bare TXCustomWorker shares EmptyProgress and keeps an empty name and a zero result.
  TXRef<TXCustomWorker> w = MakeCounted<TXCustomWorker>(TXCountMode::cmCounted);
  EXPECT_EQ(w->GetProgress(), &EmptyProgress());
  EXPECT_FALSE(ShouldStop(w.get()));
  EXPECT_EQ(w->GetName(), "");
  EXPECT_EQ(w->GetResult().Code, 0);
}

TEST(Worker, FinishAndCancelRacingLeaveOneConsistentOutcome) {
  // Repeated rounds give the two threads many chances to interleave. The lambda holds its own
  // TXRef, so the worker outlives either order.
  for (int round = 0; round < 200; ++round) {
    TXRef<TXWorker> w = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
    std::thread background([w] { w->Finish(TXErrorData::Make(0, 0, {})); });
    w->Cancel();
    background.join();
    // Whichever came last, a cancel always leaves code 1 behind.
    ASSERT_TRUE(w->IsStopped());
    ASSERT_EQ(w->GetResult().Code, 1);
  }
}

TEST(Worker, CancelBeforeTheThreadRunsIsSeenAtItsFirstStopCheck) {
  TXRef<TXWorker> w = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
  // Everything done before a std::thread is constructed happens before the thread runs, so the
  // cancel is visible at the first check.
  w->Cancel();
  bool stoppedAtFirstCheck = false;
  std::thread([&] { stoppedAtFirstCheck = ShouldStop(w.get()); }).join();
  EXPECT_TRUE(stoppedAtFirstCheck);
}

// The road of a scan: the thread steps the progress and logs; the main loop sees it all in order.
TEST(Worker, ProgressAndPostsOfABackgroundThreadReachTheMainThreadInOrder) {
  // The engine built on this loop owns the worker, and the test expects every notification to be
  // recorded on the thread that runs the loop.
  TXPlainMainLoop loop;
  TXOwned<TXEngine> engine = Make<TXEngine>(loop);
  TXRef<TXWorker> w = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
  w->SetOwner(engine.get());
  TXRecorder seen;
  w->SubscribeAll(seen.Handler());
  std::thread background([w, &loop] {
    IXProgress& p = *w->GetProgress();
    // A share of 50 with 4 steps moves 125 permille per step: 125, 250, 375, 500. Closing the
    // inner section adds nothing new, the log line follows, and closing the root gives 1000.
    p.BeginSection(50);
    p.SetMax(4);
    for (int i = 0; i < 4; ++i) p.Step();
    p.EndSection();
    w->Post(TXRef<IXNotification>(LogLine("half", TXCountMode::cmThreadSafe)));
    p.EndSection();
    // The quit is posted after the steps and the log line, so the loop delivers them before Run
    // returns.
    loop.PostQuit(0);
  });
  loop.Run();
  background.join();
  EXPECT_EQ(seen.Positions, (std::vector<int>{125, 250, 375, 500, 1000}));
  EXPECT_EQ(seen.Seen.at(4), "half");
  for (auto id : seen.Threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
