// The observer list of an observable: entries, nesting counter and deferred removal.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/object/aspect.h"
#include "core/object/handler.h"
#include "core/object/notification.h"
#include "core/object/observable_intf.h"

// One subscription.
struct TXObserverEntry {
  // Aspects of this class or derived match; the deleted marker matches nothing.
  const TXAspectClass* AspectClass;
  // Called with each matching notification.
  TXHandler Handler;
  // Not counted: the subscriber's reference is what keeps the keeper.
  IXObserverKeeper* Keeper = nullptr;
  // When not empty, the notification's text must equal it.
  std::string NameFilter;
};

class TXObserverList {
 public:
  // Appends the entry unless the same subscription exists; then `added` is false and the
  // existing entry's keeper (if any) is returned.
  TXRef<IXObserverKeeper> Add(TXObserverEntry entry, bool& added);
  // Removes the entries `match` selects: at once, or marked while a delivery runs.
  void Remove(const std::function<bool(const TXObserverEntry&)>& match);
  // Calls every matching handler (entries added meanwhile are not visited).
  void Deliver(IXNotification& notification);
  // Takes every entry out of the list (destruction).
  std::vector<TXObserverEntry> TakeAll();
  // Number of entries, marked ones included.
  std::size_t Size();
  // The recursive lock held while handlers run.
  std::recursive_mutex& Lock() { return Lock_; }

 private:
  void PurgeMarked();

  std::recursive_mutex Lock_;
  std::vector<TXObserverEntry> Entries_;
  int Nesting_ = 0;
  bool HasMarked_ = false;
};
