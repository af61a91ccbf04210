// Observables.
#include "core/object/observable.h"

#include <utility>
#include <vector>

#include "core/engine/message_queue.h"

TXObservable::~TXObservable() { Detach(); }

void TXObservable::BeginDestruction() {
  TXManagedObject::BeginDestruction();
  Detach();
}

void TXObservable::Detach() {
  if (Detached_) return;
  Detached_ = true;
  SetOwner(nullptr);
  // Hold the keepers while telling them, so a gone handler that drops another keeper
  // cannot free one we have yet to call.
  std::vector<TXRef<IXObserverKeeper>> keepers;
  for (const TXObserverEntry& e : Observers_.TakeAll())
    if (e.Keeper != nullptr) keepers.emplace_back(e.Keeper);
  for (auto it = keepers.rbegin(); it != keepers.rend(); ++it) (*it)->ObservableGone(*this);
}

void TXObservable::Subscribe(const std::string& nameFilter, const TXAspectClass& aspectClass,
                             TXHandler handler) {
  bool added;
  Observers_.Add({&aspectClass, handler, nullptr, nameFilter}, added);
}

void TXObservable::Subscribe(const TXAspectClass& aspectClass, TXHandler handler) {
  Subscribe(std::string(), aspectClass, handler);
}

void TXObservable::SubscribeAll(TXHandler handler) {
  Subscribe(std::string(), TXCustomAspect::Class, handler);
}

TXRef<IXObserverKeeper> TXObservable::AddKept(const std::string& nameFilter,
                                              const TXAspectClass& aspectClass,
                                              TXGoneHandler gone, TXHandler handler) {
  auto keeper = MakeCounted<TXObserverKeeper>(TXCountMode::cmCounted, this, gone);
  bool added;
  TXRef<IXObserverKeeper> existing =
      Observers_.Add({&aspectClass, handler, keeper.get(), nameFilter}, added);
  if (added) return keeper;
  keeper->Forget();  // unused: must not unsubscribe the existing entry when it goes
  return existing;
}

TXRef<IXObserverKeeper> TXObservable::SubscribeKept(const std::string& nameFilter,
                                                    const TXAspectClass& aspectClass,
                                                    TXGoneHandler gone, TXHandler handler) {
  return AddKept(nameFilter, aspectClass, gone, handler);
}

TXRef<IXObserverKeeper> TXObservable::SubscribeKept(const TXAspectClass& aspectClass,
                                                    TXGoneHandler gone, TXHandler handler) {
  return AddKept(std::string(), aspectClass, gone, handler);
}

TXRef<IXObserverKeeper> TXObservable::SubscribeAllKept(TXGoneHandler gone, TXHandler handler) {
  return AddKept(std::string(), TXCustomAspect::Class, gone, handler);
}

void TXObservable::Unsubscribe(const TXAspectClass& aspectClass, TXHandler handler) {
  Observers_.Remove([&](const TXObserverEntry& e) {
    return e.AspectClass == &aspectClass && e.Handler == handler;
  });
}

void TXObservable::Unsubscribe(TXHandler handler) {
  Observers_.Remove([&](const TXObserverEntry& e) { return e.Handler == handler; });
}

void TXObservable::UnsubscribeObjectAt(const void* objectIdentity) {
  Observers_.Remove(
      [&](const TXObserverEntry& e) { return e.Handler.Object() == objectIdentity; });
}

void TXObservable::UnsubscribeKeeper(IXObserverKeeper* keeper) {
  if (keeper == nullptr) return;
  Observers_.Remove([&](const TXObserverEntry& e) { return e.Keeper == keeper; });
}

void TXObservable::Notify(IXNotification& notification) {
  // A handler may drop the last reference to this observable; it goes after delivery.
  TXRef<TXObservable> self(this);
  Observers_.Deliver(notification);
}

TXObservable::TXOwnerRoute TXObservable::RouteToOwner(TXRef<IXMessage> message,
                                                     bool immediately) {
  IXEngine* sendTo = nullptr;
  {
    std::lock_guard guard(OwnerLock_);
    if (!Owner_) return TXOwnerRoute::orNoOwner;
    std::lock_guard link(Owner_->Lock);
    // An owner that has gone takes nothing more; delivering here instead would run
    // main-thread handlers in whatever thread posted.
    if (Owner_->Engine == nullptr) return TXOwnerRoute::orGone;
    if (!immediately) {
      Owner_->Engine->Post(this, std::move(message));
      return TXOwnerRoute::orTaken;
    }
    sendTo = Owner_->Engine;
  }
  // Send drains in the calling thread, the engine's own, where it cannot go away meanwhile;
  // no lock may be held while handlers run.
  sendTo->Send(this, std::move(message));
  return TXOwnerRoute::orTaken;
}

void TXObservable::Send(TXRef<IXNotification> notification) {
  if (!notification) return;
  if (RouteToOwner(TXRef<IXMessage>(notification), true) == TXOwnerRoute::orNoOwner)
    Notify(*notification);
}

void TXObservable::Post(TXRef<IXNotification> notification) {
  if (!notification) return;
  if (RouteToOwner(TXRef<IXMessage>(notification), false) == TXOwnerRoute::orNoOwner)
    Notify(*notification);
}

IXEngine* TXObservable::GetOwner() const {
  std::lock_guard guard(OwnerLock_);
  if (!Owner_) return nullptr;
  std::lock_guard link(Owner_->Lock);
  return Owner_->Engine;
}

void TXObservable::SetOwner(IXEngine* owner) {
  std::shared_ptr<TXOwnerLink> link = owner != nullptr ? owner->OwnerLink() : nullptr;
  std::shared_ptr<TXOwnerLink> old;
  {
    std::lock_guard guard(OwnerLock_);
    if (Owner_ == link) return;
    old = std::exchange(Owner_, std::move(link));
  }
  // Posts hold OwnerLock_ while queueing, so after the exchange no new pair can reach the
  // old queue; the removal also waits for a delivery in progress in another thread.
  if (old && old->Queue) old->Queue->RemoveFrom(this);
}

TXObserverKeeper::~TXObserverKeeper() {
  if (Observable_ != nullptr) Observable_->UnsubscribeKeeper(this);
}

void TXObserverKeeper::ObservableGone(IXObservable& observable) {
  Observable_ = nullptr;
  OnGone_(observable);
}
