// Observables: subscriptions, synchronous delivery, and posting through an owner engine.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "core/engine/engine_intf.h"
#include "core/object/observable_intf.h"
#include "core/object/observer_list.h"

class TXObservable : public TXManagedObject, public virtual IXObservable {
 public:
  TXObservable() = default;
  ~TXObservable() override;

  void Subscribe(const std::string& nameFilter, const TXAspectClass& aspectClass,
                 TXHandler handler) override;
  void Subscribe(const TXAspectClass& aspectClass, TXHandler handler) override;
  void SubscribeAll(TXHandler handler) override;
  TXRef<IXObserverKeeper> SubscribeKept(const std::string& nameFilter,
                                        const TXAspectClass& aspectClass, TXGoneHandler gone,
                                        TXHandler handler) override;
  TXRef<IXObserverKeeper> SubscribeKept(const TXAspectClass& aspectClass, TXGoneHandler gone,
                                        TXHandler handler) override;
  TXRef<IXObserverKeeper> SubscribeAllKept(TXGoneHandler gone, TXHandler handler) override;
  void Unsubscribe(const TXAspectClass& aspectClass, TXHandler handler) override;
  void Unsubscribe(TXHandler handler) override;
  void UnsubscribeObjectAt(const void* objectIdentity) override;
  void UnsubscribeKeeper(IXObserverKeeper* keeper) override;
  void Notify(IXNotification& notification) override;
  void Send(TXRef<IXNotification> notification) override;
  void Post(TXRef<IXNotification> notification) override;
  TXComponent* GetObject() const override { return nullptr; }

  // The owner engine, or null.
  IXEngine* GetOwner() const;
  // Changes the owner; the old owner first drops whatever this observable had queued there.
  void SetOwner(IXEngine* owner);
  // Number of observer entries (marked ones included).
  std::size_t ObserverCount() { return Observers_.Size(); }

 protected:
  // Where a message for the owner went.
  enum class TXOwnerRoute {
    orNoOwner,  // no owner: the caller delivers it here
    orTaken,    // the owner queued or delivered it
    orGone,     // the owner has gone: dropped
  };
  // Hands `message` to the owner's Post (or Send when `immediately`), with this as sender.
  TXOwnerRoute RouteToOwner(TXRef<IXMessage> message, bool immediately);
  void BeginDestruction() override;

 private:
  // Clears the owner and tells the keepers; runs once, from whichever comes first of the
  // destruction hook and the destructor.
  void Detach();
  TXRef<IXObserverKeeper> AddKept(const std::string& nameFilter, const TXAspectClass& aspectClass,
                                  TXGoneHandler gone, TXHandler handler);

  TXObserverList Observers_;
  // Guards `Owner_`; held while a post enters the owner's queue so an owner change
  // cannot leave a stale pair behind.
  mutable std::mutex OwnerLock_;
  std::shared_ptr<TXOwnerLink> Owner_;
  bool Detached_ = false;
};

// The keeper of a kept subscription.
class TXObserverKeeper : public TXManagedObject, public virtual IXObserverKeeper {
 public:
  TXObserverKeeper(TXObservable* observable, TXGoneHandler onGone)
      : Observable_(observable), OnGone_(onGone) {}
  ~TXObserverKeeper() override;

  void ObservableGone(IXObservable& observable) override;
  // The observable, or null once it went.
  TXObservable* Observable() const { return Observable_; }
  // Forgets the observable without calling the gone handler.
  void Forget() { Observable_ = nullptr; }

 private:
  TXObservable* Observable_;
  TXGoneHandler OnGone_;
};

// An observable standing for a platform component (a window control).
class TXContainedObservable : public TXObservable {
 public:
  explicit TXContainedObservable(TXComponent* component) : Component_(component) {}
  TXComponent* GetObject() const override { return Component_; }

 private:
  TXComponent* Component_;
};
