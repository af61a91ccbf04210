// The framework's aspects: copying fields between aspects of one class.
#include "core/object/aspects.h"

namespace {

// Runs `copy` when `source` is an `A`; aspects of other classes are not copied.
template <class A, class F>
bool CopyFrom(const TXObject& source, F copy) {
  // A source of A or of any class derived from A passes the cast, and only the fields A declares
  // are copied. For any other class this returns false and the target is left unchanged.
  const auto* s = dynamic_cast<const A*>(&source);
  if (s == nullptr) return false;
  copy(*s);
  return true;
}

}  // namespace

// Each Assign copies only the fields its own class adds. Classes without a definition here, such
// as TXOperationTerminatedAspect, use their base class's Assign.
bool TXAppCustomActivateAspect::Assign(const TXObject& source) {
  return CopyFrom<TXAppCustomActivateAspect>(source, [this](const auto& s) { Value = s.Value; });
}

bool TXAppOpenAspect::Assign(const TXObject& source) {
  return CopyFrom<TXAppOpenAspect>(source, [this](const auto& s) { Value = s.Value; });
}

bool TXTimeElapsedTicks::Assign(const TXObject& source) {
  return CopyFrom<TXTimeElapsedTicks>(source, [this](const auto& s) { Ticks = s.Ticks; });
}

bool TXRequestActionAspect::Assign(const TXObject& source) {
  // Refused is copied along with the ids, so the copy keeps the answer the source's observers
  // gave.
  return CopyFrom<TXRequestActionAspect>(source, [this](const auto& s) {
    ActionId = s.ActionId;
    Parameter = s.Parameter;
    Refused = s.Refused;
  });
}

// ActionId is copied, so assigning a TXActionCancelAspect into a plain TXActionAspect leaves it
// with actCancel, -30.
bool TXActionAspect::Assign(const TXObject& source) {
  return CopyFrom<TXActionAspect>(source, [this](const auto& s) {
    ActionId = s.ActionId;
    Parameter = s.Parameter;
  });
}

bool TXCustomOperationTerminatedAspect::Assign(const TXObject& source) {
  return CopyFrom<TXCustomOperationTerminatedAspect>(source, [this](const auto& s) {
    Name = s.Name;
    Result = s.Result;
  });
}

bool TXProgressSectionChangedAspect::Assign(const TXObject& source) {
  return CopyFrom<TXProgressSectionChangedAspect>(source, [this](const auto& s) { Name = s.Name; });
}

bool TXProgressStyleChangedAspect::Assign(const TXObject& source) {
  return CopyFrom<TXProgressStyleChangedAspect>(source, [this](const auto& s) { Style = s.Style; });
}

// Position is copied as it is; the 0 to 1000 range is not checked here.
bool TXProgressChangedAspect::Assign(const TXObject& source) {
  return CopyFrom<TXProgressChangedAspect>(source, [this](const auto& s) { Position = s.Position; });
}

bool TXLogStringAspect::Assign(const TXObject& source) {
  return CopyFrom<TXLogStringAspect>(source, [this](const auto& s) { Text = s.Text; });
}
