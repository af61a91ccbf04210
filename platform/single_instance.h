// Named single-instance locks as lock files held with flock in the runtime folder: the
// kernel drops the lock when its holder ends in any way, so a crashed holder blocks no one.
#pragma once

#include <memory>
#include <string>

#include "core/app/instance_lock.h"

class TXFlockInstanceLocks : public IXInstanceLocks {
 public:
  // Lock files live in `folder` (ending in "/"); empty: the runtime folder.
  explicit TXFlockInstanceLocks(std::string folder = {});

  std::unique_ptr<IXInstanceLock> Claim(const std::string& name) override;
  // Probes with a shared lock let go at once, so two probes never disturb each other.
  bool IsHeld(const std::string& name) override;

  // The lock file's path for `name`; empty when there is no usable folder.
  std::string LockPath(const std::string& name) const;

 private:
  std::string Folder_;
};

// The file name of the lock `name`: the namespace ("Local\", "Global\") dropped, bytes
// outside letters, digits, " ", "-", "_" and "." written as "%XX"; long names shortened
// with a hash.
std::string LockFileName(const std::string& name);
