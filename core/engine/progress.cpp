// Progress objects.
#include "core/engine/progress.h"

#include <algorithm>
#include <limits>

#include "core/object/aspects.h"
#include "core/object/rounding.h"

void TXProgressSection::SetSectionPosition(int64_t position) {
  const int64_t p = std::clamp<int64_t>(position, 0, Max);
  Position = static_cast<uint32_t>(p);
  // Maps the section position to the overall scale: with Base 200, Range 500, Max 10 and position
  // 4, this offers RoundDiv(500*4, 10)+200 = 400.
  Progress->Offer(static_cast<int32_t>(RoundDiv(int64_t{Range} * p, Max) + Base));
}

TXWorkerProgress::TXWorkerProgress() : Current_(&Root_) { Root_.Progress = this; }

void TXWorkerProgress::Offer(int32_t v) {
  // Never backwards during a run; 0 starts a new one.
  if (v != 0 && v <= OverallPosition_.load(std::memory_order_relaxed)) return;
  OverallPosition_.store(v, std::memory_order_relaxed);
  // Reset clears the position but not LastAnnounced_, so reaching the last announced value again
  // afterwards is stored without a notification.
  if (v == LastAnnounced_) return;
  LastAnnounced_ = v;
  // Posted to the main thread by the worker's relay, hence thread-safe counting.
  auto n = NewNotification<TXProgressChangedAspect>(TXCountMode::cmThreadSafe, this);
  n->GetAspect()->Position = v;
  Post(TXRef<IXNotification>(std::move(n)));
}

void TXWorkerProgress::Reset() {
  OverallPosition_.store(0, std::memory_order_relaxed);
  Root_.Position = 0;
  Root_.Child.reset();
  Current_ = &Root_;
}

void TXWorkerProgress::BeginSection(const std::string& name, uint8_t percent) {
  TXProgressSection& p = *Current_;
  auto s = std::make_unique<TXProgressSection>();
  s->Name = name;
  s->Parent = &p;
  s->Progress = this;
  // With a parent at Base 0, Range 1000, Max 1000, Position 300 and percent 40, the child gets
  // Base 300, EndPosition 700 and Range 400.
  s->Base = static_cast<int32_t>(p.Base + RoundDiv(int64_t{p.Range} * p.Position, p.Max));
  s->EndPosition = p.Position + RoundDiv(int64_t{percent} * p.Max, 100);
  s->Range = static_cast<int32_t>(RoundDiv(int64_t{percent} * p.Range, 100));
  p.Child = std::move(s);
  Current_ = p.Child.get();
}

void TXWorkerProgress::BeginSection(uint8_t percent) { BeginSection(std::string(), percent); }

void TXWorkerProgress::AddMax(uint32_t n) {
  if (n == 0) return;
  TXProgressSection& s = *Current_;
  const int64_t oldMax = s.Max;
  // Capped at the uint32_t maximum so that the sum cannot wrap.
  const int64_t newMax =
      std::min<int64_t>(oldMax + n, std::numeric_limits<uint32_t>::max());
  s.Max = static_cast<uint32_t>(newMax);
  // Rescales to keep the fraction done: at Max 10 and position 5, AddMax(10) gives RoundDiv(5*20,
  // 10) = 10 of 20; oldMax is never 0, so the division holds.
  s.SetSectionPosition(RoundDiv(int64_t{s.Position} * newMax, oldMax));
}

void TXWorkerProgress::SetMax(uint32_t n) {
  if (n == 0) return;
  Current_->Max = n;
  // Unlike AddMax, Position is only clamped, not rescaled, and nothing is offered until the next
  // step.
  Current_->Position = std::min(Current_->Position, n);
}

void TXWorkerProgress::Step() { Current_->SetSectionPosition(int64_t{Current_->Position} + 1); }

void TXWorkerProgress::StepBy(int32_t n) {
  if (n == 0) return;
  Current_->SetSectionPosition(int64_t{Current_->Position} + n);
}

void TXWorkerProgress::SetPercent(uint8_t p) {
  // With Max 200, SetPercent(25) moves to RoundDiv(25*200, 100) = 50.
  Current_->SetSectionPosition(RoundDiv(int64_t{p} * Current_->Max, 100));
}

void TXWorkerProgress::SetPermille(uint16_t p) {
  Current_->SetSectionPosition(RoundDiv(int64_t{p} * Current_->Max, 1000));
}

void TXWorkerProgress::EndSection() {
  TXProgressSection& s = *Current_;
  // Fills the section; the parent is then moved to the EndPosition fixed in BeginSection, which
  // SetSectionPosition clamps to the parent's Max.
  s.SetSectionPosition(s.Max);
  if (s.Parent == nullptr) {
    Offer(1000);
    return;
  }
  TXProgressSection& parent = *s.Parent;
  parent.SetSectionPosition(s.EndPosition);
  // Current_ moves to the parent before the child is freed, so it never points at a freed section.
  Current_ = &parent;
  parent.Child.reset();  // frees s
}

TXEmptyProgress& EmptyProgress() {
  // A function-local static is initialized once, even when several threads call this first.
  static TXEmptyProgress* const progress = Make<TXEmptyProgress>().release();
  return *progress;
}
