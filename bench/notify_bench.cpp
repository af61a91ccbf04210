// Notification throughput: synchronous Notify, Post across threads, progress steps.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "core/object/aspects.h"
#include "core/engine/engine.h"
#include "core/engine/main_waker.h"
#include "core/object/observable.h"
#include "core/engine/progress.h"
#include "core/engine/worker.h"

namespace {

// Counts deliveries; each benchmark subscribes one or more instances, and BM_PostToMainLoop
// compares Calls against what was posted.
class TXCounter {
 public:
  void Count(IXNotification&) { ++Calls; }
  long Calls = 0;
};

// One notification raised again and again on an observable with `range(0)` observers.
void BM_NotifyReused(benchmark::State& state) {
  auto obs = Make<TXObservable>();
  // One counter per observer, range(0) of them; the vector is never resized afterwards, so the
  // handler pointers to its elements stay valid.
  std::vector<TXCounter> counters(state.range(0));
  for (auto& c : counters) obs->Subscribe(TXLogAspect::Class, TXHandler(&c, &TXCounter::Count));
  auto n = NewNotification<TXLogStringAspect>();
  // The same notification object is raised every iteration, so only delivery is timed, not
  // creation.
  for (auto _ : state) obs->Notify(*n);
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides by elapsed time; 1000 iterations with 8 observers count 8000 deliveries.
  state.counters["deliveries/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NotifyReused)->Arg(1)->Arg(3)->Arg(8);

// A fresh notification per raise, as components do.
void BM_NotifyFresh(benchmark::State& state) {
  auto obs = Make<TXObservable>();
  std::vector<TXCounter> counters(state.range(0));
  for (auto& c : counters) obs->Subscribe(TXLogAspect::Class, TXHandler(&c, &TXCounter::Count));
  // The second argument picks the count mode: Args({3, 0}) times counted and Args({3, 1})
  // thread-safe notifications.
  const auto mode = state.range(1) ? TXCountMode::cmThreadSafe : TXCountMode::cmCounted;
  for (auto _ : state) {
    auto n = NewNotification<TXLogStringAspect>(mode);
    obs->Notify(*n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyFresh)->Args({3, 0})->Args({3, 1});

// A background thread posts a batch through its worker; the main loop delivers it.
void BM_PostToMainLoop(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  TXPlainMainLoop loop;
  auto engine = Make<TXEngine>(loop);
  // Thread-safe counting, since notifications are created on the background thread and released on
  // the main thread.
  auto worker = MakeCounted<TXCustomWorker>(TXCountMode::cmThreadSafe);
  worker->SetOwner(engine.get());
  TXCounter counter;
  worker->SubscribeAll(TXHandler(&counter, &TXCounter::Count));
  for (auto _ : state) {
    // A fresh thread per iteration posts the whole batch and then the quit, so Run returns only
    // once the quit is handled.
    std::thread background([&] {
      for (int i = 0; i < batch; ++i)
        worker->Post(TXRef<IXNotification>(
            NewNotification<TXLogStringAspect>(TXCountMode::cmThreadSafe, worker.get())));
      loop.PostQuit(0);
    });
    loop.Run();
    // Joined after Run so the lambda, which captures locals by reference, has finished before the
    // next iteration.
    background.join();
  }
  // Every posted notification must have reached the counter by the time each Run returned; a
  // shortfall fails the run.
  if (counter.Calls != state.iterations() * batch) state.SkipWithError("lost notifications");
  state.SetItemsProcessed(state.iterations() * batch);
}
// Real time, because the posting happens on another thread whose CPU time the main thread's clock
// does not see.
BENCHMARK(BM_PostToMainLoop)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Steps of a worker's progress; only changes of the overall position are posted.
void BM_ProgressStep(benchmark::State& state) {
  auto worker = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
  TXCounter counter;
  worker->SubscribeAll(TXHandler(&counter, &TXCounter::Count));
  IXProgress& p = *worker->GetProgress();
  p.SetMax(1'000'000);
  long steps = 0;
  for (auto _ : state) {
    p.Step();
    // Resetting every 1,000,000 steps keeps the position within the maximum set above, however
    // many iterations run.
    if (++steps % 1'000'000 == 0) p.Reset();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgressStep);

}  // namespace

BENCHMARK_MAIN();
