// The object model's roots: plain objects, counted objects, the smart pointer and factories.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The reference-counting operations every interface starts with; querying is dynamic_cast.
class IXUnknown {
 public:
  // Adds a reference; returns the new count, or -1 for an object that is not counted.
  virtual int AddRef() = 0;
  // Drops a reference and frees the object at zero; returns the new count or -1.
  virtual int Release() = 0;

 protected:
  ~IXUnknown() = default;
};

// Objects that can be locked from outside.
class IXThreadable : public virtual IXUnknown {
 public:
  // Takes the object's recursive lock.
  virtual void Lock() = 0;
  // Releases the object's recursive lock.
  virtual void Unlock() = 0;
};

// The most-derived address of an object: the identity subscriptions compare.
template <class T>
const void* ObjectIdentity(const T* object) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<const void*>(object);
  } else {
    return object;
  }
}

struct TXConstruction;
template <class T>
class TXRef;

// Root of aspects and most plain objects.
class TXObject {
 public:
  TXObject() = default;
  TXObject(const TXObject&) = delete;
  TXObject& operator=(const TXObject&) = delete;
  virtual ~TXObject() = default;

  // Copies what it can from `source`; the base copies nothing and succeeds.
  virtual bool Assign(const TXObject& source);
  // Takes the object's recursive lock.
  void Lock() { Lock_.lock(); }
  // Releases the object's recursive lock.
  void Unlock() { Lock_.unlock(); }

 protected:
  // Hook for member creation; runs once the constructors have finished.
  virtual void Initialize() {}
  // Runs the construction protocol of this kind of object; overrides call the base first.
  virtual void CompleteConstruction() { Initialize(); }
  // Runs before any field is freed.
  virtual void BeginDestruction() {}

 private:
  friend struct TXConstruction;
  std::recursive_mutex Lock_;
};

// A plain object with a second hook after construction has completed.
class TXInitializableObject : public TXObject {
 protected:
  // Hook that runs after the whole construction protocol.
  virtual void AfterConstruction() {}
  void CompleteConstruction() override {
    TXObject::CompleteConstruction();
    AfterConstruction();
  }
};

// How an object's lifetime is managed; fixed at creation.
enum class TXCountMode {
  cmNone,        // freed by its explicit owner
  cmCounted,     // plain count, one thread only
  cmThreadSafe,  // atomic count, for anything shared with a background thread
};

// Lifetime state of a counted object.
enum class TXObjectState { osConstructing, osAlive, osDestroying };

// Grants the factories access to the protocol hooks.
struct TXConstruction {
  static void Complete(TXObject* object) { object->CompleteConstruction(); }
  static void Destroy(TXObject* object) {
    object->BeginDestruction();
    delete object;
  }
};

// Frees an object, running its destruction hook before any field goes.
struct TXDestroyer {
  template <class T>
  void operator()(T* object) const {
    TXConstruction::Destroy(object);
  }
};

// An explicitly owned object.
template <class T>
using TXOwned = std::unique_ptr<T, TXDestroyer>;

// Adds the counting modes to any object kind.
template <class Base>
class TXCounted : public Base, public virtual IXThreadable {
 public:
  // The counting mode chosen at creation.
  TXCountMode CountMode() const { return Mode_; }
  // Constructing, alive or destroying.
  TXObjectState State() const { return State_.load(std::memory_order_acquire); }
  // The current reference count (meaningless for cmNone).
  int RefCount() const { return Count_.load(std::memory_order_relaxed); }

  int AddRef() override {
    switch (Mode_) {
      case TXCountMode::cmNone:
        return -1;
      case TXCountMode::cmCounted: {
        const int n = Count_.load(std::memory_order_relaxed) + 1;
        Count_.store(n, std::memory_order_relaxed);
        return n;
      }
      case TXCountMode::cmThreadSafe:
        break;
    }
    return Count_.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  int Release() override {
    int n;
    switch (Mode_) {
      case TXCountMode::cmNone:
        return -1;
      case TXCountMode::cmCounted:
        n = Count_.load(std::memory_order_relaxed) - 1;
        Count_.store(n, std::memory_order_relaxed);
        break;
      case TXCountMode::cmThreadSafe:
      default:
        n = Count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        break;
    }
    // A reference taken and dropped while the object is already being destroyed
    // (a handler running during destruction) must not free it a second time.
    if (n == 0 && State() != TXObjectState::osDestroying) TXConstruction::Destroy(this);
    return n;
  }

  void Lock() override { Base::Lock(); }
  void Unlock() override { Base::Unlock(); }

 protected:
  void CompleteConstruction() override {
    Base::CompleteConstruction();
    State_.store(TXObjectState::osAlive, std::memory_order_release);
  }
  void BeginDestruction() override {
    State_.store(TXObjectState::osDestroying, std::memory_order_release);
    Base::BeginDestruction();
  }

 private:
  template <class T, class... A>
  friend TXRef<T> MakeCounted(TXCountMode mode, A&&... args);

  TXCountMode Mode_ = TXCountMode::cmNone;
  // Starts at 1: the construction reference, handed to the creator's smart pointer.
  std::atomic<int> Count_{1};
  std::atomic<TXObjectState> State_{TXObjectState::osConstructing};
};

// The counted plain object: base of observables, notifications and workers.
class TXManagedObject : public TXCounted<TXInitializableObject> {};

// Intrusive smart pointer over anything with AddRef/Release.
template <class T>
class TXRef {
 public:
  TXRef() = default;
  TXRef(std::nullptr_t) {}
  // Takes a new reference.
  explicit TXRef(T* p) : P_(p) {
    if (P_) P_->AddRef();
  }
  TXRef(const TXRef& o) : TXRef(o.P_) {}
  TXRef(TXRef&& o) noexcept : P_(std::exchange(o.P_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  TXRef(const TXRef<U>& o) : TXRef(static_cast<T*>(o.get())) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  TXRef(TXRef<U>&& o) noexcept : P_(o.Detach()) {}
  ~TXRef() { reset(); }

  TXRef& operator=(TXRef o) noexcept {
    std::swap(P_, o.P_);
    return *this;
  }

  // Wraps a pointer whose reference the caller hands over.
  static TXRef Adopt(T* p) {
    TXRef r;
    r.P_ = p;
    return r;
  }
  // Gives up the pointer without releasing it.
  T* Detach() { return std::exchange(P_, nullptr); }
  // Drops the reference.
  void reset() {
    if (T* p = std::exchange(P_, nullptr)) p->Release();
  }

  T* get() const { return P_; }
  T* operator->() const { return P_; }
  T& operator*() const { return *P_; }
  explicit operator bool() const { return P_ != nullptr; }
  bool operator==(const TXRef& o) const { return P_ == o.P_; }

 private:
  T* P_ = nullptr;
};

// Creates an explicitly owned object and runs its construction protocol.
template <class T, class... A>
TXOwned<T> Make(A&&... args) {
  TXOwned<T> object(new T(std::forward<A>(args)...));
  TXConstruction::Complete(object.get());
  return object;
}

// Creates a counted object (cmCounted or cmThreadSafe; cmNone objects come from Make).
// The construction reference passes to the returned pointer, so references taken
// during construction cannot free it early.
template <class T, class... A>
TXRef<T> MakeCounted(TXCountMode mode, A&&... args) {
  if (mode == TXCountMode::cmNone) throw std::invalid_argument("MakeCounted needs a counting mode");
  std::unique_ptr<T> object(new T(std::forward<A>(args)...));
  object->Mode_ = mode;
  TXConstruction::Complete(object.get());
  return TXRef<T>::Adopt(object.release());
}
