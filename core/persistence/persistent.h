// Persistent objects: data records that are copied, reset and stored.
#pragma once

#include <string>

#include "core/object/flags.h"
#include "core/object/object.h"

class TXPropertyTable;

// Life and assignment marks of a persistent object.
enum class TXPersistentFlag {
  pfConstructing,
  pfAlive,
  pfDestroying,
  pfAssigning,
  pfAssigningExceptName,  // suppresses the copy of the name
};
using TXPersistentFlags = TXFlags<TXPersistentFlag>;

// Base of records that are copied and persisted.
class TXPersistent : public TXObject {
 public:
  // Copies from `source`; if this object's hook cannot, the source is asked to assign itself.
  bool Assign(const TXObject& source) override;
  // Copies from whatever stands behind an interface.
  bool AssignInterface(IXUnknown& source);
  // Back to the defaults: calls Clear.
  virtual void Reset() { Clear(); }
  // Sets the defaults; the base has none.
  virtual void Clear() {}
  // Life and assignment marks.
  TXPersistentFlags Flags() const { return Flags_; }
  // The published properties of the object's class (core/property_table.h); none in the base.
  virtual const TXPropertyTable* PublishedProperties() const { return nullptr; }

 protected:
  // Copies the fields this class knows from `source`; false when it cannot.
  virtual bool AssignFrom(const TXObject& source);
  // Copies from an interface; false when it cannot.
  virtual bool AssignFromInterface(IXUnknown& source);
  // The fallback: this object copies itself into `target`; false when it cannot.
  virtual bool AssignTo(TXPersistent& target) const;
  // Runs Assign with extra marks (the named variant that keeps the name).
  bool AssignMarked(const TXObject& source, TXPersistentFlags marks);
  bool AssignInterfaceMarked(IXUnknown& source, TXPersistentFlags marks);

  void CompleteConstruction() override;
  void BeginDestruction() override;

 private:
  TXPersistentFlags Flags_{TXPersistentFlag::pfConstructing};
};

// Objects that can copy from others.
class IXAssignable : public virtual IXUnknown {
 public:
  // Copies from an object.
  virtual bool Assign(const TXObject& source) = 0;
  // Copies from whatever stands behind an interface.
  virtual bool AssignInterface(IXUnknown& source) = 0;
};

// Objects with a name.
class IXNameable : public virtual IXAssignable {
 public:
  // The name.
  virtual std::string GetName() const = 0;
  // Changes the name.
  virtual void SetName(const std::string& name) = 0;
  // Copies everything except the name.
  virtual bool AssignExceptName(const TXObject& source) = 0;
  // Copies everything except the name from an interface.
  virtual bool AssignExceptNameInterface(IXUnknown& source) = 0;
};

// A persistent object with a name; base of commands.
class TXNamedPersistent : public TXPersistent, public virtual IXNameable {
 public:
  // Not counted: references do nothing.
  int AddRef() override { return -1; }
  int Release() override { return -1; }

  bool Assign(const TXObject& source) override { return TXPersistent::Assign(source); }
  bool AssignInterface(IXUnknown& source) override { return TXPersistent::AssignInterface(source); }
  std::string GetName() const override { return Name_; }
  void SetName(const std::string& name) override { Name_ = name; }
  bool AssignExceptName(const TXObject& source) override;
  bool AssignExceptNameInterface(IXUnknown& source) override;

 protected:
  // Copies the name from a named persistent or any nameable, unless told to keep it.
  bool AssignFrom(const TXObject& source) override;
  bool AssignFromInterface(IXUnknown& source) override;

 private:
  std::string Name_;
};

// Persistent objects with counting.
class TXManagedPersistent : public TXCounted<TXPersistent> {};

// An item of an owned collection.
class TXCollectionItem : public TXPersistent {
 public:
  // True when the item holds nothing worth keeping; the base holds nothing.
  virtual bool IsEmpty() const { return true; }
};

// A collection item with counting.
class TXManagedCollectionItem : public TXCounted<TXCollectionItem> {};

// Base of platform components (window controls).
class TXComponent : public TXPersistent {};
