// The observable interface: subscriptions and delivery of notifications.
#pragma once

#include <string>

#include "core/object/aspect.h"
#include "core/object/handler.h"
#include "core/object/notification.h"
#include "core/object/object.h"

class IXObserverKeeper;
class TXComponent;

class IXObservable : public virtual IXUnknown {
 public:
  // Calls `handler` for every aspect of class `aspectClass` (or derived) whose text is `nameFilter`.
  virtual void Subscribe(const std::string& nameFilter, const TXAspectClass& aspectClass,
                         TXHandler handler) = 0;
  // Calls `handler` for every aspect of class `aspectClass` or derived.
  virtual void Subscribe(const TXAspectClass& aspectClass, TXHandler handler) = 0;
  // Calls `handler` for every aspect.
  virtual void SubscribeAll(TXHandler handler) = 0;
  // Subscribes and returns a keeper; dropping the keeper's last reference unsubscribes,
  // and `gone` is called if this observable goes first.
  virtual TXRef<IXObserverKeeper> SubscribeKept(const std::string& nameFilter,
                                                const TXAspectClass& aspectClass,
                                                TXGoneHandler gone, TXHandler handler) = 0;
  // Kept subscription without a name filter.
  virtual TXRef<IXObserverKeeper> SubscribeKept(const TXAspectClass& aspectClass,
                                                TXGoneHandler gone, TXHandler handler) = 0;
  // Kept subscription for every aspect.
  virtual TXRef<IXObserverKeeper> SubscribeAllKept(TXGoneHandler gone, TXHandler handler) = 0;
  // Removes the subscription of `handler` for `aspectClass`.
  virtual void Unsubscribe(const TXAspectClass& aspectClass, TXHandler handler) = 0;
  // Removes every subscription of `handler`.
  virtual void Unsubscribe(TXHandler handler) = 0;
  // Removes every subscription whose handler is called on the object at this address.
  virtual void UnsubscribeObjectAt(const void* objectIdentity) = 0;
  // Removes every subscription whose handler is called on `object`.
  template <class T>
  void UnsubscribeObject(const T* object) {
    UnsubscribeObjectAt(ObjectIdentity(object));
  }
  // Removes every subscription that holds `keeper`.
  virtual void UnsubscribeKeeper(IXObserverKeeper* keeper) = 0;
  // Delivers synchronously in the calling thread.
  virtual void Notify(IXNotification& notification) = 0;
  // Delivers through the owner engine at once, else Notify.
  virtual void Send(TXRef<IXNotification> notification) = 0;
  // Delivers through the owner engine's queue in the main thread, else Notify.
  virtual void Post(TXRef<IXNotification> notification) = 0;
  // The contained component; null for a plain observable.
  virtual TXComponent* GetObject() const = 0;
};

// Ties a subscription to the subscriber's reference.
class IXObserverKeeper : public virtual IXUnknown {
 public:
  // The observable is being destroyed: call the gone handler and forget it.
  virtual void ObservableGone(IXObservable& observable) = 0;
};
