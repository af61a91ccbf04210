#include "core/engine/terminating.h"

#include <atomic>

namespace {
std::atomic<bool> terminating{false};
}

// Background loops poll this at every stop check; relaxed order suffices because
// nothing is published through the flag.
bool IsTerminating() { return terminating.load(std::memory_order_relaxed); }

void SetTerminating() { terminating.store(true, std::memory_order_relaxed); }
