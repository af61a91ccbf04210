// Persistent objects: the assignment protocol and the construction marks.
#include "core/persistence/persistent.h"

namespace {

// Sets marks for the duration of an assignment, also when it throws.
class TXAssignMarks {
 public:
  // Saves the whole flag set, then sets pfAssigning and, only when asked, pfAssigningExceptName;
  // the destructor restores the saved set, so an outer assignment's marks survive a nested one.
  TXAssignMarks(TXPersistentFlags& flags, TXPersistentFlags marks) : Flags_(flags), Saved_(flags) {
    Flags_.Include(TXPersistentFlag::pfAssigning);
    if (marks.Contains(TXPersistentFlag::pfAssigningExceptName))
      Flags_.Include(TXPersistentFlag::pfAssigningExceptName);
  }
  ~TXAssignMarks() { Flags_ = Saved_; }

 private:
  TXPersistentFlags& Flags_;
  TXPersistentFlags Saved_;
};

}  // namespace

bool TXPersistent::Assign(const TXObject& source) { return AssignMarked(source, {}); }

bool TXPersistent::AssignInterface(IXUnknown& source) { return AssignInterfaceMarked(source, {}); }

// The object's own hook goes first. If it refuses, a persistent source is asked to copy itself
// into this object, except when the source is this very object. A source that is not persistent
// then gives false.
bool TXPersistent::AssignMarked(const TXObject& source, TXPersistentFlags marks) {
  TXAssignMarks guard(Flags_, marks);
  if (AssignFrom(source)) return true;
  const auto* persistent = dynamic_cast<const TXPersistent*>(&source);
  return persistent != nullptr && persistent != this && persistent->AssignTo(*this);
}

// The dynamic_cast crosses from the interface to the object behind it.
bool TXPersistent::AssignInterfaceMarked(IXUnknown& source, TXPersistentFlags marks) {
  TXAssignMarks guard(Flags_, marks);
  if (AssignFromInterface(source)) return true;
  const auto* persistent = dynamic_cast<const TXPersistent*>(&source);
  return persistent != nullptr && persistent != this && persistent->AssignTo(*this);
}

bool TXPersistent::AssignFrom(const TXObject&) { return false; }

// The default interface hook forwards to AssignFrom when a TXObject stands behind the interface.
bool TXPersistent::AssignFromInterface(IXUnknown& source) {
  const auto* object = dynamic_cast<const TXObject*>(&source);
  return object != nullptr && AssignFrom(*object);
}

bool TXPersistent::AssignTo(TXPersistent&) const { return false; }

// Initialize and then Reset apply the defaults through Clear before the object is marked alive,
// and pfConstructing stays set until then.
void TXPersistent::CompleteConstruction() {
  Initialize();
  Reset();
  Flags_.Exclude(TXPersistentFlag::pfConstructing);
  Flags_.Include(TXPersistentFlag::pfAlive);
}

void TXPersistent::BeginDestruction() {
  Flags_.Exclude(TXPersistentFlag::pfAlive);
  Flags_.Include(TXPersistentFlag::pfDestroying);
}

bool TXNamedPersistent::AssignExceptName(const TXObject& source) {
  return AssignMarked(source, {TXPersistentFlag::pfAssigningExceptName});
}

bool TXNamedPersistent::AssignExceptNameInterface(IXUnknown& source) {
  return AssignInterfaceMarked(source, {TXPersistentFlag::pfAssigningExceptName});
}

bool TXNamedPersistent::AssignFrom(const TXObject& source) {
  const auto* nameable = dynamic_cast<const IXNameable*>(&source);
  if (nameable == nullptr) return false;
  // Returns true even when the name is kept, so the AssignTo fallback is not tried; any IXNameable
  // source is accepted and copies only its name.
  if (!Flags().Contains(TXPersistentFlag::pfAssigningExceptName)) Name_ = nameable->GetName();
  return true;
}

bool TXNamedPersistent::AssignFromInterface(IXUnknown& source) {
  const auto* nameable = dynamic_cast<const IXNameable*>(&source);
  if (nameable == nullptr) return false;
  if (!Flags().Contains(TXPersistentFlag::pfAssigningExceptName)) Name_ = nameable->GetName();
  return true;
}
