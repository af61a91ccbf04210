// The data index: which resource of a container header holds which named data entry.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/object/collection.h"
#include "core/language/localized.h"
#include "core/streams/stream.h"

// Where an entry's data goes when read and comes from when written.
using TXDataTarget = std::variant<std::monostate, TXStream*, std::string*, TXPersistent*>;

class TXDataIndexItem : public TXCollectionItem {
 public:
  std::string Name;
  uint32_t LgID = 0;
  // The resource index of the entry's data within its header.
  int32_t Idx = 0;
  std::string XFilter;
  // Runtime binding, never persisted: a stream, a text, or a persistent object.
  TXDataTarget Target;
  // True once a target was bound.
  bool Bound = false;

  // Binds the entry to `target`.
  void Bind(TXDataTarget target) {
    Target = target;
    Bound = !std::holds_alternative<std::monostate>(target);
  }

  // Published: Name, LgID, Idx, XFilter.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};

class TXDataIndexCollection : public TXTypedCollection<TXDataIndexItem> {
 public:
  // Added entries get Idx = their position + BaseNumber (the header's fixed resources).
  int32_t BaseNumber = 0;

  // Adds an entry bound to `target`.
  TXDataIndexItem& AddEntry(const std::string& name, TXDataTarget target);
  // The entry of that name, or null.
  TXDataIndexItem* Find(const std::string& name) const;
};

class TXDataIndex : public TXLocalizedPersistent {
 public:
  // The index is written as its own resource.
  bool HasIndex = false;
  // The entries.
  TXDataIndexCollection DataIndex;

  // Published: LgID, DataIndex.
  static const TXPropertyTable& Properties();
  const TXPropertyTable* PublishedProperties() const override { return &Properties(); }
};
