// Aspects: notification payloads whose class says what happened.
#pragma once

#include <string_view>

#include "core/object/object.h"

// Descriptor of an aspect class; the parent chain makes "is-a" tests possible.
struct TXAspectClass {
  // The class name, for logs and tests.
  std::string_view Name;
  // The base class's descriptor; null for the root.
  const TXAspectClass* Parent;

  // True when this class is `other` or derives from it.
  constexpr bool IsA(const TXAspectClass& other) const {
    for (const TXAspectClass* c = this; c != nullptr; c = c->Parent)
      if (c == &other) return true;
    return false;
  }
};

// Base of every aspect; an observer of it receives everything.
class TXCustomAspect : public TXObject {
 public:
  static constexpr TXAspectClass Class{"TXCustomAspect", nullptr};
  // The descriptor of the object's own class.
  virtual const TXAspectClass& ClassOf() const { return Class; }
};

// Marks deleted observer entries so they match nothing; never raised.
class TXDeletedObserverAspect : public TXCustomAspect {
 public:
  static constexpr TXAspectClass Class{"TXDeletedObserverAspect", nullptr};
  const TXAspectClass& ClassOf() const override { return Class; }
};

// Declares the descriptor of an aspect class derived from `Base`.
// Use: class TXFooAspect : public TXBarAspect { XASPECT_CLASS(TXFooAspect, TXBarAspect) ... };
#define XASPECT_CLASS(Self, Base)                                   \
 public:                                                            \
  static constexpr TXAspectClass Class{#Self, &Base::Class};        \
  const TXAspectClass& ClassOf() const override { return Class; }
