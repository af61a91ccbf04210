// Progress objects: nested sections turned into one overall position, announced on change.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/object/observable.h"
#include "core/engine/progress_intf.h"

class TXWorkerProgress;

// One open section of a progress object.
class TXProgressSection : public TXObject {
 public:
  // Moves to `position` (clamped to 0..Max) and offers the overall position it means.
  void SetSectionPosition(int64_t position);

  std::string Name;            // label only
  uint32_t Position = 0;       // 0 to Max
  uint32_t Max = 1000;         // units of the section, never 0
  int32_t Base = 0;            // overall position where the section starts
  int32_t Range = 1000;        // overall positions the section covers
  int64_t EndPosition = 0;     // the parent's position once this section ends
  TXProgressSection* Parent = nullptr;
  std::unique_ptr<TXProgressSection> Child;  // open inner section
  TXWorkerProgress* Progress = nullptr;
};

// The progress object of a worker; used by one thread at a time.
class TXWorkerProgress : public TXObservable, public virtual IXProgress {
 public:
  TXWorkerProgress();

  int32_t GetPosition() const override { return OverallPosition_.load(std::memory_order_relaxed); }
  void Reset() override;
  void BeginSection(const std::string& name, uint8_t percent) override;
  void BeginSection(uint8_t percent) override;
  void AddMax(uint32_t n) override;
  void SetMax(uint32_t n) override;
  void Step() override;
  void StepBy(int32_t n) override;
  void SetPercent(uint8_t p) override;
  void SetPermille(uint16_t p) override;
  void EndSection() override;

  // Accepts `v` when it is 0 or beyond the current position, and announces a change.
  void Offer(int32_t v);
  // The innermost open section.
  const TXProgressSection& Current() const { return *Current_; }
  // The position last announced.
  int32_t LastAnnounced() const { return LastAnnounced_; }

 private:
  int32_t LastAnnounced_ = 0;
  // Read by other threads showing the position.
  std::atomic<int32_t> OverallPosition_{0};
  TXProgressSection Root_;
  TXProgressSection* Current_;
};

// The progress of workers that report none: position 0, announces nothing.
class TXEmptyProgress : public TXObservable, public virtual IXProgress {
 public:
  int32_t GetPosition() const override { return 0; }
  void Reset() override {}
  void BeginSection(const std::string&, uint8_t) override {}
  void BeginSection(uint8_t) override {}
  void AddMax(uint32_t) override {}
  void SetMax(uint32_t) override {}
  void Step() override {}
  void StepBy(int32_t) override {}
  void SetPercent(uint8_t) override {}
  void SetPermille(uint16_t) override {}
  void EndSection() override {}
};

// The one empty progress of the process; not counted, never freed so that workers of
// threads still running at exit can use it.
TXEmptyProgress& EmptyProgress();
