// A method bound to the object it is called on; compared by object and code.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "core/object/object.h"

template <class Arg>
class TXMethod {
 public:
  // An empty method; calling it does nothing.
  TXMethod() = default;
  // Binds `method` to `object`.
  template <class C>
  TXMethod(C* object, void (C::*method)(Arg)) : Object_(object), Identity_(ObjectIdentity(object)) {
    static_assert(sizeof(method) <= sizeof(Code_));
    std::memcpy(Code_.data(), &method, sizeof(method));
    Invoke_ = [](void* o, const Code& code, Arg arg) {
      void (C::*m)(Arg);
      std::memcpy(&m, code.data(), sizeof(m));
      (static_cast<C*>(o)->*m)(static_cast<Arg>(arg));
    };
  }

  // Calls the method.
  void operator()(Arg arg) const {
    if (Invoke_ != nullptr) Invoke_(Object_, Code_, static_cast<Arg>(arg));
  }
  // The most-derived address of the object the method is called on.
  const void* Object() const { return Identity_; }
  // True when a method is bound.
  explicit operator bool() const { return Invoke_ != nullptr; }
  // Same code on the same object.
  bool operator==(const TXMethod& o) const {
    return Identity_ == o.Identity_ && Invoke_ == o.Invoke_ && Code_ == o.Code_;
  }

 private:
  using Code = std::array<std::byte, 2 * sizeof(void*)>;
  void* Object_ = nullptr;
  const void* Identity_ = nullptr;
  Code Code_{};
  void (*Invoke_)(void*, const Code&, Arg) = nullptr;
};

class IXNotification;
class IXObservable;

// A notification handler.
using TXHandler = TXMethod<IXNotification&>;
// Called with the observable that went away before a kept subscription was released.
using TXGoneHandler = TXMethod<IXObservable&>;
