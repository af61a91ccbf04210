// The Qt main-thread waker.
#include "toolkit/qt_main_waker.h"

#include <QCoreApplication>
#include <QEvent>
#include <exception>

#include "core/engine/engine.h"

namespace {
const QEvent::Type WakeupEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

TXQtMainWaker::TXQtMainWaker() {
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

TXQtMainWaker::~TXQtMainWaker() = default;

void TXQtMainWaker::PostWakeup(TXCustomEngine& engine) {
  std::lock_guard guard(Lock_);
  Pending_.push_back(&engine);
  if (EventPosted_) return;
  EventPosted_ = true;
  // postEvent is safe from any thread; Qt takes ownership of the event.
  QCoreApplication::postEvent(this, new QEvent(WakeupEvent));
}

void TXQtMainWaker::RemoveWakeups(TXCustomEngine& engine) {
  std::lock_guard guard(Lock_);
  std::erase(Pending_, &engine);
}

void TXQtMainWaker::Forget(TXCustomEngine& engine) { RemoveWakeups(engine); }

std::size_t TXQtMainWaker::PendingCount() const {
  std::lock_guard guard(Lock_);
  return Pending_.size();
}

bool TXQtMainWaker::event(QEvent* event) {
  if (event->type() != WakeupEvent) return QObject::event(event);
  Dispatch();
  return true;
}

void TXQtMainWaker::Dispatch() {
  // Only what was pending when the event arrived, so a busy background thread cannot keep
  // the event loop from painting.
  std::size_t budget;
  {
    std::lock_guard guard(Lock_);
    budget = Pending_.size();
  }
  while (budget-- > 0) {
    TXCustomEngine* engine;
    {
      std::lock_guard guard(Lock_);
      if (Pending_.empty()) break;
      engine = Pending_.front();
      Pending_.pop_front();
    }
    // No exception may cross Qt's event loop; the engine has re-posted what it left queued.
    try {
      engine->WindowProc(wmWakeup);
    } catch (const std::exception& e) {
      qWarning("A handler failed while draining the engine queue: %s", e.what());
    } catch (...) {
      qWarning("A handler failed while draining the engine queue");
    }
  }
  std::lock_guard guard(Lock_);
  if (Pending_.empty()) {
    EventPosted_ = false;
  } else {
    QCoreApplication::postEvent(this, new QEvent(WakeupEvent));
  }
}
