/*
 * Checks how an observable keeps its subscription list and delivers notifications through it. The
 * tests cover when two subscriptions count as one, matching by aspect class and by exact name, and
 * calls in subscription order. They also cover subscribing and unsubscribing while a delivery
 * runs: removals are only marked, and marked entries are erased when the outermost delivery ends,
 * even if a handler throws. The last tests cover keeper objects that drop their subscription when
 * released, and gone handlers that run once when the observable is destroyed first.
 */
#include "core/object/observable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/object/aspects.h"
#include "tests/core/engine/recorder.h"

namespace {

using Strings = std::vector<std::string>;

// Builds a counted notification of aspect A carrying text, which is what the name filter of
// Subscribe(name, ...) compares against.
template <class A>
TXRef<TXNotification<A>> Raised(const std::string& text = {}) {
  return NewNotification<A>(TXCountMode::cmCounted, nullptr, text);
}

// Each test gets a fresh observable plus two recorders whose handlers append what they receive to
// Seen.
class ObservableTest : public ::testing::Test {
 protected:
  TXOwned<TXObservable> Obs = Make<TXObservable>();
  TXRecorder A, B;
};

// A subscription is identified by handler code and object together, so the repeated A.Handler()
// adds nothing. A.OtherHandler() and B.Handler() each add an entry, giving 3.
TEST_F(ObservableTest, SameSubscriptionTwiceIsOneEntry) {
  Obs->Subscribe(TXLogAspect::Class, A.Handler());
  Obs->Subscribe(TXLogAspect::Class, A.Handler());
  Obs->Subscribe(TXLogAspect::Class, A.OtherHandler());  // other code, same object
  Obs->Subscribe(TXLogAspect::Class, B.Handler());       // same code, other object
  EXPECT_EQ(Obs->ObserverCount(), 3u);
  Obs->Notify(*LogLine("x"));
  EXPECT_EQ(A.Seen, (Strings{"x", "other:TXLogStringAspect"}));
  EXPECT_EQ(B.Seen, Strings{"x"});
}

// A subscribed to TXChangedAspect gets TXShownAspect but not TXActionNextAspect, so matching
// follows the aspect class hierarchy. The order A, B, B shows each delivery visits entries in
// subscription order.
TEST_F(ObservableTest, ObserversOfABaseClassReceiveDerivedAspectsInSubscriptionOrder) {
  Strings order;
  A.OnRecord = [&](IXNotification&) { order.push_back("A"); };
  B.OnRecord = [&](IXNotification&) { order.push_back("B"); };
  Obs->Subscribe(TXChangedAspect::Class, A.Handler());
  Obs->SubscribeAll(B.Handler());
  Obs->Notify(*Raised<TXShownAspect>());
  Obs->Notify(*Raised<TXActionNextAspect>());
  EXPECT_EQ(A.Seen, Strings{"TXShownAspect"});
  EXPECT_EQ(B.Seen, (Strings{"TXShownAspect", "TXActionNextAspect"}));
  EXPECT_EQ(order, (Strings{"A", "B", "B"}));
}

// Only the exact text passes: "scan" differs in case, and empty text does not match either.
TEST_F(ObservableTest, NameFilterMatchesTheTextExactly) {
  Obs->Subscribe("Scan", TXOperationAspect::Class, A.Handler());
  Obs->Notify(*Raised<TXTaskTerminatedAspect>("Scan"));
  Obs->Notify(*Raised<TXTaskTerminatedAspect>("scan"));
  Obs->Notify(*Raised<TXTaskTerminatedAspect>(""));
  EXPECT_EQ(A.Seen, Strings{"TXTaskTerminatedAspect"});
}

// A runs first and unsubscribes B, so B is skipped in the same delivery. Its entry lingers only
// until that delivery ends.
TEST_F(ObservableTest, UnsubscribingALaterHandlerDuringDeliveryPreventsItsCall) {
  A.OnRecord = [&](IXNotification&) { Obs->Unsubscribe(B.Handler()); };
  Obs->SubscribeAll(A.Handler());
  Obs->SubscribeAll(B.Handler());
  Obs->Notify(*Raised<TXShownAspect>());
  EXPECT_EQ(B.Seen, Strings{});
  // The marked entry went when the delivery ended.
  EXPECT_EQ(Obs->ObserverCount(), 1u);
}

// Entries added during a delivery are not visited by it, only by later ones.
TEST_F(ObservableTest, HandlerSubscribedDuringDeliveryWaitsForTheNextOne) {
  A.OnRecord = [&](IXNotification&) { Obs->SubscribeAll(B.Handler()); };
  Obs->SubscribeAll(A.Handler());
  Obs->Notify(*Raised<TXShownAspect>());
  EXPECT_TRUE(B.Seen.empty());
  Obs->Notify(*Raised<TXShownAspect>());
  EXPECT_EQ(B.Seen, Strings{"TXShownAspect"});
}

// The inner Notify runs inside A's handler, so C sees TXHiddenAspect before TXShownAspect. B stays
// counted as 3 inside because erasing waits for the outermost delivery.
TEST_F(ObservableTest, NestedDeliveryRemovesMarkedEntriesOnlyWhenTheOutermostEnds) {
  int depth = 0;
  A.OnRecord = [&](IXNotification&) {
    if (++depth == 1) {
      Obs->Unsubscribe(B.Handler());
      Obs->Notify(*Raised<TXHiddenAspect>());  // nested: B is marked, not erased
      EXPECT_EQ(Obs->ObserverCount(), 3u);
    }
  };
  Obs->SubscribeAll(A.Handler());
  Obs->SubscribeAll(B.Handler());
  TXRecorder C;
  Obs->SubscribeAll(C.Handler());
  Obs->Notify(*Raised<TXShownAspect>());
  EXPECT_TRUE(B.Seen.empty());
  EXPECT_EQ(C.Seen, (Strings{"TXHiddenAspect", "TXShownAspect"}));
  EXPECT_EQ(Obs->ObserverCount(), 2u);
}

// The exception leaves Notify before B is called; the unwinding must still purge the marked entry
// and release the lock.
TEST_F(ObservableTest, ThrowingHandlerStopsDeliveryAndRestoresLockAndCounter) {
  A.OnRecord = [&](IXNotification&) {
    Obs->Unsubscribe(TXCustomAspect::Class, A.Handler());  // marked during the delivery
    throw std::runtime_error("handler");
  };
  Obs->SubscribeAll(A.Handler());
  Obs->SubscribeAll(B.Handler());
  EXPECT_THROW(Obs->Notify(*Raised<TXShownAspect>()), std::runtime_error);
  EXPECT_TRUE(B.Seen.empty());
  // Counter back to 0: the marked entry was purged and removal is immediate again.
  EXPECT_EQ(Obs->ObserverCount(), 1u);
  // The lock was released: another thread can subscribe without waiting forever.
  TXRecorder C;
  // A subscribe from another thread would block if the lock were still held; join returning shows
  // it was released.
  std::thread([&] { Obs->SubscribeAll(C.Handler()); }).join();
  Obs->Notify(*Raised<TXShownAspect>());
  EXPECT_EQ(B.Seen, Strings{"TXShownAspect"});
  EXPECT_EQ(C.Seen, Strings{"TXShownAspect"});
}

// UnsubscribeObject drops both of A's entries, the all-aspects one and the log-only one, whatever
// their class.
TEST_F(ObservableTest, UnsubscribeObjectRemovesEveryHandlerOfThatObject) {
  Obs->SubscribeAll(A.Handler());
  Obs->Subscribe(TXLogAspect::Class, A.OtherHandler());
  Obs->SubscribeAll(B.Handler());
  Obs->UnsubscribeObject(&A);
  Obs->Notify(*LogLine("x"));
  EXPECT_TRUE(A.Seen.empty());
  EXPECT_EQ(B.Seen, Strings{"x"});
}

// Owner for keeper tests: Gone counts its calls, records which observable went away and releases
// the keeper from inside the callback.
class TXKeeperOwner {
 public:
  void Gone(IXObservable& o) {
    ++GoneCalls;
    GoneFrom = &o;
    Keeper.reset();  // dropping the keeper from its own gone handler is allowed
  }
  TXGoneHandler GoneHandler() { return TXGoneHandler(this, &TXKeeperOwner::Gone); }
  TXRef<IXObserverKeeper> Keeper;
  int GoneCalls = 0;
  IXObservable* GoneFrom = nullptr;
};

// Releasing the last keeper reference removes the subscription without calling the gone handler,
// so line "2" is not recorded.
TEST_F(ObservableTest, ReleasingTheKeeperRemovesItsSubscription) {
  TXKeeperOwner owner;
  owner.Keeper = Obs->SubscribeKept(TXLogAspect::Class, owner.GoneHandler(), A.Handler());
  Obs->Notify(*LogLine("1"));
  owner.Keeper.reset();
  Obs->Notify(*LogLine("2"));
  EXPECT_EQ(A.Seen, Strings{"1"});
  EXPECT_EQ(owner.GoneCalls, 0);
  EXPECT_EQ(Obs->ObserverCount(), 0u);
}

// The same class, gone handler and handler return the keeper already made. The entry lives while
// any reference to it remains.
TEST_F(ObservableTest, DuplicateKeptSubscriptionReturnsTheExistingKeeper) {
  TXKeeperOwner owner;
  owner.Keeper = Obs->SubscribeKept(TXLogAspect::Class, owner.GoneHandler(), A.Handler());
  TXRef<IXObserverKeeper> again =
      Obs->SubscribeKept(TXLogAspect::Class, owner.GoneHandler(), A.Handler());
  EXPECT_EQ(again.get(), owner.Keeper.get());
  again.reset();
  EXPECT_EQ(Obs->ObserverCount(), 1u);  // still held by the first reference
}

// Destroying the observable while keepers are held calls each gone handler exactly once, passing
// the dying observable.
TEST_F(ObservableTest, DestroyingTheObservableFirstCallsEachGoneHandlerOnce) {
  TXKeeperOwner first, second;
  first.Keeper = Obs->SubscribeAllKept(first.GoneHandler(), A.Handler());
  second.Keeper = Obs->SubscribeKept(TXLogAspect::Class, second.GoneHandler(), B.Handler());
  IXObservable* raw = Obs.get();
  Obs.reset();
  EXPECT_EQ(first.GoneCalls, 1);
  EXPECT_EQ(second.GoneCalls, 1);
  EXPECT_EQ(first.GoneFrom, raw);
  EXPECT_FALSE(first.Keeper);  // released inside the gone handler without harm
}

// Handler a drops the last counted reference mid-delivery; b still receives the notification
// afterwards.
TEST(Observable, HandlerDroppingTheLastReferenceDuringDeliveryIsSafe) {
  TXRef<TXObservable> obs = MakeCounted<TXObservable>(TXCountMode::cmCounted);
  TXRecorder a, b;
  a.OnRecord = [&](IXNotification&) { obs.reset(); };
  obs->SubscribeAll(a.Handler());
  obs->SubscribeAll(b.Handler());
  // A raw pointer is kept for the call because obs is reset inside a's handler.
  TXObservable* raw = obs.get();
  raw->Notify(*Raised<TXShownAspect>());
  EXPECT_EQ(b.Seen, Strings{"TXShownAspect"});  // delivery finished on a live object
}

}  // namespace
