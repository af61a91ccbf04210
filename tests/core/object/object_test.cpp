/*
 * Tests managed objects and persistents. A probe records the object state and reference count seen
 * in its construction hooks, and a flag set by its destructor shows when it is freed; this covers
 * counted, uncounted and thread-safe modes. Two persistent classes test name-keeping assignment
 * and the fallback in which the source copies itself into the target. Aspect tests check the class
 * descriptor hierarchy, fixed action ids, and assignment limited to compatible classes.
 */
#include "core/object/object.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/object/aspects.h"
#include "core/persistence/persistent.h"

namespace {

class TXProbe : public TXManagedObject {
 public:
  // Freed, when given, is set to true by the destructor, which lets a test see the moment the
  // object is freed.
  explicit TXProbe(bool* freed = nullptr) : Freed(freed) {}
  ~TXProbe() override {
    if (Freed) *Freed = true;
  }
  bool* Freed;
  TXObjectState StateInHooks = TXObjectState::osAlive;
  int CountInHooks = 0;
  bool AfterRan = false;

 protected:
  void Initialize() override {
    // Initialize runs during construction, so StateInHooks records osConstructing.
    StateInHooks = State();
    // A reference taken and dropped during construction must not free the object.
    TXRef<TXProbe> self(this);
    CountInHooks = RefCount();
  }
  void AfterConstruction() override { AfterRan = State() == TXObjectState::osConstructing; }
};

TEST(ManagedObject, ConstructionReferenceKeepsItAliveAndPassesToTheCreator) {
  bool freed = false;
  {
    TXRef<TXProbe> p = MakeCounted<TXProbe>(TXCountMode::cmCounted, &freed);
    EXPECT_EQ(p->StateInHooks, TXObjectState::osConstructing);
    // The count inside the hook is 2: the construction reference plus the temporary self
    // reference. After construction, only the creator's reference remains.
    EXPECT_EQ(p->CountInHooks, 2);
    EXPECT_TRUE(p->AfterRan);
    EXPECT_EQ(p->State(), TXObjectState::osAlive);
    EXPECT_EQ(p->RefCount(), 1);
    TXRef<TXProbe> second = p;
    EXPECT_EQ(p->RefCount(), 2);
    second.reset();
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed);
}

TEST(ManagedObject, UncountedObjectsIgnoreReferences) {
  bool freed = false;
  {
    TXOwned<TXProbe> p = Make<TXProbe>(&freed);
    // An uncounted object answers -1 to AddRef and Release and is not freed by a borrowed
    // reference. Only its TXOwned owner frees it, at the end of the scope.
    EXPECT_EQ(p->AddRef(), -1);
    EXPECT_EQ(p->Release(), -1);
    { TXRef<TXProbe> borrowed(p.get()); }
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed);
  // MakeCounted refuses cmNone with std::invalid_argument.
  EXPECT_THROW(MakeCounted<TXProbe>(TXCountMode::cmNone), std::invalid_argument);
}

TEST(ManagedObject, ThreadSafeCountingSurvivesManyThreads) {
  bool freed = false;
  TXRef<TXProbe> p = MakeCounted<TXProbe>(TXCountMode::cmThreadSafe, &freed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread holds its own copy and makes and drops 10000 more. Once all threads are joined,
    // the count is back to the single reference held by p.
    threads.emplace_back([copy = p] {
      for (int i = 0; i < 10000; ++i) TXRef<TXProbe> r = copy;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(p->RefCount(), 1);
  p.reset();
  EXPECT_TRUE(freed);
}

class TXRecord : public TXNamedPersistent {
 public:
  int Value = -1;
  int Clears = 0;
  // Clear counts its calls and sets Value to 7, which lets a test see that construction ran it.
  void Clear() override {
    ++Clears;
    Value = 7;
  }

 protected:
  // The base class copies the name first. Value is copied only when the source is also a TXRecord.
  bool AssignFrom(const TXObject& source) override {
    if (!TXNamedPersistent::AssignFrom(source)) return false;
    if (const auto* r = dynamic_cast<const TXRecord*>(&source)) Value = r->Value;
    return true;
  }
};

// Knows how to copy itself into a record, which does not know it.
class TXForeign : public TXPersistent {
 public:
  int Value = 42;

 protected:
  // AssignTo gives up with false unless the target is a TXRecord.
  bool AssignTo(TXPersistent& target) const override {
    auto* r = dynamic_cast<TXRecord*>(&target);
    if (r == nullptr) return false;
    r->Value = Value;
    return true;
  }
};

TEST(Persistent, ResetRunsClearOnceDuringConstruction) {
  TXOwned<TXRecord> r = Make<TXRecord>();
  // One Clear during construction leaves Value at 7, sets pfAlive and removes pfConstructing.
  EXPECT_EQ(r->Clears, 1);
  EXPECT_EQ(r->Value, 7);
  EXPECT_TRUE(r->Flags().Contains(TXPersistentFlag::pfAlive));
  EXPECT_FALSE(r->Flags().Contains(TXPersistentFlag::pfConstructing));
}

TEST(Persistent, AssignCopiesNameUnlessToldToKeepIt) {
  TXOwned<TXRecord> a = Make<TXRecord>(), b = Make<TXRecord>();
  a->SetName("Scan");
  a->Value = 3;
  EXPECT_TRUE(b->Assign(*a));
  EXPECT_EQ(b->GetName(), "Scan");
  EXPECT_EQ(b->Value, 3);

  a->SetName("Restore");
  a->Value = 4;
  // AssignExceptName copies Value but keeps the target's name "Scan".
  EXPECT_TRUE(b->AssignExceptName(*a));
  EXPECT_EQ(b->GetName(), "Scan");
  EXPECT_EQ(b->Value, 4);
  // The marks last only for the assignment.
  EXPECT_FALSE(b->Flags().Contains(TXPersistentFlag::pfAssigning));
  EXPECT_FALSE(b->Flags().Contains(TXPersistentFlag::pfAssigningExceptName));
}

TEST(Persistent, SourceAssignsItselfWhenTargetCannot) {
  TXOwned<TXRecord> r = Make<TXRecord>();
  TXOwned<TXForeign> f = Make<TXForeign>();
  // A TXRecord cannot take a TXForeign, so Assign falls back to the source's AssignTo, which
  // copies 42.
  EXPECT_TRUE(r->Assign(*f));
  EXPECT_EQ(r->Value, 42);
  // Neither side knows the other: reported, nothing copied.
  TXOwned<TXRecord> r2 = Make<TXRecord>();
  EXPECT_FALSE(f->Assign(*r2));
}

TEST(Aspects, ClassDescriptorsFormTheHierarchy) {
  // IsA holds only from subclass to ancestor, as the false checks below show.
  EXPECT_TRUE(TXShownAspect::Class.IsA(TXChangedAspect::Class));
  EXPECT_TRUE(TXProgressChangedAspect::Class.IsA(TXOperationAspect::Class));
  EXPECT_TRUE(TXLogStringAspect::Class.IsA(TXCustomAspect::Class));
  EXPECT_FALSE(TXChangedAspect::Class.IsA(TXShownAspect::Class));
  EXPECT_FALSE(TXDeletedObserverAspect::Class.IsA(TXCustomAspect::Class));
  TXActionNextAspect next;
  EXPECT_EQ(next.ActionId, -32);
  EXPECT_EQ(&next.ClassOf(), &TXActionNextAspect::Class);
  EXPECT_EQ(TXRequestActionCancelAspect().ActionId, -30);
}

TEST(Aspects, AssignCopiesFieldsOnlyFromTheSameClass) {
  TXCustomOperationTerminatedAspect a, b;
  a.Name = "DeepScan";
  a.Result = TXErrorData::Make(44, 5, "/dev/sdb");
  // An aspect of the same class copies its Name and Result. An unrelated TXLogStringAspect
  // refuses, while TXActionAspect takes a TXActionHelpAspect and copies its ActionId of -100.
  EXPECT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Name, "DeepScan");
  EXPECT_EQ(b.Result.Code, 44);
  TXLogStringAspect log;
  EXPECT_FALSE(log.Assign(a));
  TXActionAspect action;
  EXPECT_TRUE(action.Assign(TXActionHelpAspect()));
  EXPECT_EQ(action.ActionId, -100);
}

}  // namespace
