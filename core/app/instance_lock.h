// Named single-instance locks ("Local\X" mutexes); the platform layer implements them.
#pragma once

#include <memory>
#include <string>

// A claimed lock; released when freed or when the process ends in any way.
class IXInstanceLock {
 public:
  virtual ~IXInstanceLock() = default;
};

class IXInstanceLocks {
 public:
  virtual ~IXInstanceLocks() = default;
  // Claims the lock `name` (a leading "Local\" or "Global\" is the namespace); null when
  // it is already held, by any process including this one, or cannot be created.
  virtual std::unique_ptr<IXInstanceLock> Claim(const std::string& name) = 0;
  // True when some process holds the lock `name`.
  virtual bool IsHeld(const std::string& name) = 0;
};
