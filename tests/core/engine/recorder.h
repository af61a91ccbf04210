// A test observer that records what reaches it.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/object/aspects.h"
#include "core/object/handler.h"
#include "core/object/notification.h"

class TXRecorder {
 public:
  // Records the aspect's class name (and the progress position or log text when present).
  void Record(IXNotification& n) {
    Threads.push_back(std::this_thread::get_id());
    const TXCustomAspect* a = n.GetAspect();
    if (const auto* p = dynamic_cast<const TXProgressChangedAspect*>(a)) {
      Positions.push_back(p->Position);
    }
    if (const auto* l = dynamic_cast<const TXLogStringAspect*>(a)) {
      Seen.push_back(l->Text);
    } else {
      Seen.emplace_back(a->ClassOf().Name);
    }
    if (OnRecord) OnRecord(n);
  }
  // A second handler on the same object, so "same object, other code" can be told apart.
  void Other(IXNotification& n) { Seen.push_back("other:" + std::string(n.GetAspect()->ClassOf().Name)); }

  TXHandler Handler() { return TXHandler(this, &TXRecorder::Record); }
  TXHandler OtherHandler() { return TXHandler(this, &TXRecorder::Other); }

  std::vector<std::string> Seen;
  std::vector<int> Positions;
  std::vector<std::thread::id> Threads;
  std::function<void(IXNotification&)> OnRecord;
};

// A log line notification.
inline TXRef<TXNotification<TXLogStringAspect>> LogLine(const std::string& text,
                                                        TXCountMode mode = TXCountMode::cmCounted) {
  auto n = NewNotification<TXLogStringAspect>(mode);
  n->GetAspect()->Text = text;
  return n;
}
