// The observer list: delivery with deferred removal.
#include "core/object/observer_list.h"

#include <algorithm>

TXRef<IXObserverKeeper> TXObserverList::Add(TXObserverEntry entry, bool& added) {
  std::lock_guard guard(Lock_);
  for (const TXObserverEntry& e : Entries_) {
    if (e.AspectClass == entry.AspectClass && e.Handler == entry.Handler) {
      added = false;
      return TXRef<IXObserverKeeper>(e.Keeper);
    }
  }
  Entries_.push_back(std::move(entry));
  added = true;
  return nullptr;
}

void TXObserverList::Remove(const std::function<bool(const TXObserverEntry&)>& match) {
  std::lock_guard guard(Lock_);
  if (Nesting_ == 0) {
    std::erase_if(Entries_, match);
    return;
  }
  // A delivery is walking the list by index: mark instead of erasing.
  for (TXObserverEntry& e : Entries_) {
    if (e.AspectClass == &TXDeletedObserverAspect::Class || !match(e)) continue;
    e.AspectClass = &TXDeletedObserverAspect::Class;
    e.Keeper = nullptr;
    HasMarked_ = true;
  }
}

void TXObserverList::Deliver(IXNotification& notification) {
  std::lock_guard guard(Lock_);
  const TXCustomAspect* aspect = notification.GetAspect();
  if (aspect == nullptr) return;
  const TXAspectClass& raised = aspect->ClassOf();

  // Restores the counter and purges on every way out, a throwing handler included.
  struct Nest {
    TXObserverList& L;
    explicit Nest(TXObserverList& l) : L(l) { ++L.Nesting_; }
    ~Nest() {
      if (L.Nesting_ == 1 && L.HasMarked_) L.PurgeMarked();
      --L.Nesting_;
    }
  } nest(*this);

  const std::size_t count = Entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TXObserverEntry& e = Entries_[i];
    if (!raised.IsA(*e.AspectClass)) continue;
    if (!e.NameFilter.empty() && e.NameFilter != notification.GetText()) continue;
    // A copy: the handler may subscribe and so move the entries.
    const TXHandler handler = e.Handler;
    handler(notification);
  }
}

std::vector<TXObserverEntry> TXObserverList::TakeAll() {
  std::lock_guard guard(Lock_);
  std::vector<TXObserverEntry> all;
  if (Nesting_ == 0) {
    all.swap(Entries_);
    HasMarked_ = false;
    return all;
  }
  // Destroyed from inside its own delivery: keep the slots, mark them all.
  for (TXObserverEntry& e : Entries_) {
    if (e.AspectClass == &TXDeletedObserverAspect::Class) continue;
    all.push_back(e);
    e.AspectClass = &TXDeletedObserverAspect::Class;
    e.Keeper = nullptr;
  }
  HasMarked_ = true;
  return all;
}

std::size_t TXObserverList::Size() {
  std::lock_guard guard(Lock_);
  return Entries_.size();
}

void TXObserverList::PurgeMarked() {
  std::erase_if(Entries_, [](const TXObserverEntry& e) {
    return e.AspectClass == &TXDeletedObserverAspect::Class;
  });
  HasMarked_ = false;
}
