// Ctrl-C and SIGTERM of recoverer-cli, turned into the engine's cancel.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/object/aspects.h"
#include "recovery/engine/view_gear.h"

// Ctrl-C and SIGTERM become a cancel in the main thread. Whatever the program
// is waiting for (a card that hangs in a read, a pipe nobody empties), it ends
// soon after: a second signal, or a cancel that has not ended the program
// within the grace period, exits at once. Once a cancelled scan has ended,
// Rearm lets the restore of what it found run, and the next signal cancels
// that the same way.
class TXInterruptWatch {
 public:
  static constexpr std::chrono::milliseconds kGrace{3000};

  explicit TXInterruptWatch(TXDRViewGear& view) : View_(view) {
    sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    Thread_ = std::thread([this, set] {
      const timespec tick{0, 100 * 1000 * 1000};
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
      int first = 0;
      while (!Done_.load()) {
        const int signal = sigtimedwait(&set, nullptr, &tick);
        if (Done_.load()) break;
        if (Rearm_.exchange(false)) {
          first = 0;
          deadline = std::chrono::steady_clock::time_point::max();
        }
        if (signal > 0 && first != 0) _exit(128 + signal);
        if (signal > 0) {
          first = signal;
          deadline = std::chrono::steady_clock::now() + kGrace;
          Cancelled_.store(true);
          Signals_.fetch_add(1);
          View_.Post(NewNotification<TXActionCancelAspect>(TXCountMode::cmThreadSafe));
        } else if (std::chrono::steady_clock::now() >= deadline) {
          static const char message[] = "\nrecoverer-cli: stopped\n";
          (void)!::write(STDERR_FILENO, message, sizeof message - 1);
          _exit(128 + first);
        }
      }
    });
  }
  ~TXInterruptWatch() {
    Done_.store(true);
    pthread_kill(Thread_.native_handle(), SIGINT);  // ends the wait at once
    Thread_.join();
  }
  bool Cancelled() const { return Cancelled_.load(); }
  int SignalCount() const { return Signals_.load(); }
  // The cancelled work has ended: no deadline runs, and the next signal
  // cancels again instead of ending the program.
  void Rearm() {
    Rearm_.store(true);
    // Let the watcher take it before a signal can arrive.
    while (Rearm_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  static sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
  }
  TXDRViewGear& View_;
  std::thread Thread_;
  std::atomic<bool> Done_{false};
  std::atomic<bool> Cancelled_{false};
  std::atomic<bool> Rearm_{false};
  std::atomic<int> Signals_{0};
};

