/*
 * Runs a subclass's Execute, then AfterExecute, in one std::thread, swallowing their exceptions;
 * destruction joins it.
 */
#include "core/engine/thread.h"

TXThread::~TXThread() { Join(); }

void TXThread::Start() {
  if (Thread_.joinable()) return;
  Thread_ = std::thread([this] {
    // No exception may leave a thread body.
    try {
      Execute();
    } catch (...) {
    }
    try {
      AfterExecute();
    } catch (...) {
    }
  });
}

void TXThread::Join() {
  // A join from the thread itself is skipped, since std::thread would throw.
  if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id()) Thread_.join();
}

void TXThread::Terminate() {
  // The exchange makes DoTerminate run once, however many threads call Terminate.
  if (!Terminated_.exchange(true)) DoTerminate();
}
