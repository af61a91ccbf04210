// Published properties: a table per persistent class, chained to its base class's table,
// that object XML, the settings store and the uninstall log read and write through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/object/date_time.h"
#include "core/object/flags.h"
#include "core/object/object.h"
#include "core/persistence/persistent.h"
#include "core/object/string_list.h"

// What a property holds.
enum class TXPropertyKind {
  pkInteger,     // 32-bit integer, signed or unsigned
  pkInt64,       // 64-bit integer
  pkEnum,        // enumeration, written by identifier
  pkBool,        // "False" / "True"
  pkFloat,       // double
  pkDateTime,    // days since 1899-12-30, written as a number
  pkString,      // text
  pkSet,         // set of enumeration members, written "[a,b]"
  pkStringList,  // lines, written joined by CR LF
  pkObject,      // a persistent sub-object, written as a child element
  pkInterface,   // a counted persistent object behind a reference
  pkCollection,  // a collection of items
};

// A scalar property's value: integers, ordinals and set bits as int64, floating point and
// date-time as double, text, lines.
using TXPropertyValue = std::variant<int64_t, double, std::string, std::vector<std::string>>;

// One published property.
struct TXProperty {
  std::string Name;
  TXPropertyKind Kind = TXPropertyKind::pkInteger;
  // Member identifiers of an enumeration or set, by ordinal.
  std::vector<std::string> Identifiers;
  // Not written when the value equals it; absent: always written.
  std::optional<TXPropertyValue> Default;
  // Decides whether the property is written; null: always.
  std::function<bool(const TXPersistent&)> Stored;
  // Reads and writes a scalar property.
  std::function<TXPropertyValue(const TXPersistent&)> Get;
  std::function<void(TXPersistent&, const TXPropertyValue&)> Set;
  // The object of an object, interface or collection property; may return null.
  std::function<TXPersistent*(TXPersistent&)> Object;

  // True for object, interface and collection properties.
  bool IsObject() const;
  // True when the property is to be written for `object`.
  bool IsStored(const TXPersistent& object) const;
  // True when a scalar property holds its default.
  bool IsDefault(const TXPersistent& object) const;
};

// A property an object defines itself and stores as bytes ("Data", "CData").
struct TXBinaryProperty {
  std::string Name;
  // True when there are bytes to write.
  std::function<bool(const TXPersistent&)> HasData;
  // The bytes to write.
  std::function<std::vector<uint8_t>(const TXPersistent&)> Write;
  // Takes the bytes read; false when they are unusable.
  std::function<bool(TXPersistent&, std::span<const uint8_t>)> Read;
};

template <class T>
class TXPropertyTableBuilder;

// A class's published properties, base class first, with its name and factory.
class TXPropertyTable {
 public:
  // Creates an instance of the class; null for abstract classes.
  using Factory = std::function<TXOwned<TXPersistent>()>;

  // The table of a class without published ancestors.
  template <class T>
  static TXPropertyTableBuilder<T> Root(std::string_view className);
  // The table of `T`, starting with every property of `base`.
  template <class T>
  static TXPropertyTableBuilder<T> Derive(const TXPropertyTable& base, std::string_view className);

  // The class name persisted in object XML ("type", "ObjClassName").
  const std::string& ClassName() const { return ClassName_; }
  // The base class's table, or null.
  const TXPropertyTable* Parent() const { return Parent_; }
  // Properties in declaration order, base class first.
  const std::vector<TXProperty>& Properties() const { return Properties_; }
  // Binary defined properties, base class first.
  const std::vector<TXBinaryProperty>& Binaries() const { return Binaries_; }
  // The property of that exact name, or null.
  const TXProperty* Find(std::string_view name) const;
  // The binary property of that name compared without case, or null.
  const TXBinaryProperty* FindBinary(std::string_view name) const;
  // True when this class is `other` or derives from it.
  bool InheritsFrom(const TXPropertyTable& other) const;
  // A new instance, or null for an abstract class.
  TXOwned<TXPersistent> Create() const { return Create_ ? Create_() : nullptr; }
  // True when instances can be created.
  bool CanCreate() const { return static_cast<bool>(Create_); }

 private:
  template <class T>
  friend class TXPropertyTableBuilder;

  std::string ClassName_;
  const TXPropertyTable* Parent_ = nullptr;
  std::vector<TXProperty> Properties_;
  std::vector<TXBinaryProperty> Binaries_;
  Factory Create_;
};

// Adds the properties of class `T` in declaration order; converts to the finished table.
template <class T>
class TXPropertyTableBuilder {
 public:
  TXPropertyTableBuilder(std::string_view className, const TXPropertyTable* parent) {
    Table_.ClassName_ = className;
    Table_.Parent_ = parent;
    if (parent != nullptr) {
      Table_.Properties_ = parent->Properties_;
      Table_.Binaries_ = parent->Binaries_;
    }
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      Table_.Create_ = [] { return TXOwned<TXPersistent>(Make<T>().release()); };
  }

  // A 32-bit integer; without a default it is always written.
  TXPropertyTableBuilder& Int32(std::string name, int32_t T::*field,
                                std::optional<int32_t> def = std::nullopt) {
    return Number(std::move(name), TXPropertyKind::pkInteger, field, OptionalInt(def));
  }
  // An unsigned 32-bit integer; without a default it is always written.
  TXPropertyTableBuilder& UInt32(std::string name, uint32_t T::*field,
                                 std::optional<uint32_t> def = std::nullopt) {
    return Number(std::move(name), TXPropertyKind::pkInteger, field, OptionalInt(def));
  }
  // A 64-bit integer, not written when 0.
  TXPropertyTableBuilder& Int64(std::string name, int64_t T::*field) {
    return Number(std::move(name), TXPropertyKind::pkInt64, field, int64_t{0});
  }
  // A boolean; without a default it is always written.
  TXPropertyTableBuilder& Bool(std::string name, bool T::*field,
                               std::optional<bool> def = std::nullopt) {
    return Number(std::move(name), TXPropertyKind::pkBool, field, OptionalInt(def));
  }
  // An enumeration written by the identifiers of its members in ordinal order.
  template <class E>
  TXPropertyTableBuilder& Enum(std::string name, E T::*field, std::vector<std::string> identifiers,
                               std::optional<std::type_identity_t<E>> def = std::nullopt) {
    Number(std::move(name), TXPropertyKind::pkEnum, field,
           def ? std::optional<TXPropertyValue>(static_cast<int64_t>(*def)) : std::nullopt);
    Last().Identifiers = std::move(identifiers);
    return *this;
  }
  // A floating-point number, not written when 0.
  TXPropertyTableBuilder& Float(std::string name, double T::*field) {
    return Add(Scalar(
        std::move(name), TXPropertyKind::pkFloat, 0.0,
        [field](const TXPersistent& o) -> TXPropertyValue { return Self(o).*field; },
        [field](TXPersistent& o, const TXPropertyValue& v) {
          if (auto* d = std::get_if<double>(&v)) Self(o).*field = *d;
        }));
  }
  // A date-time, written as its number of days, not written when 0.
  TXPropertyTableBuilder& DateTime(std::string name, TXDateTime T::*field) {
    return Add(Scalar(
        std::move(name), TXPropertyKind::pkDateTime, 0.0,
        [field](const TXPersistent& o) -> TXPropertyValue { return (Self(o).*field).Days; },
        [field](TXPersistent& o, const TXPropertyValue& v) {
          if (auto* d = std::get_if<double>(&v)) (Self(o).*field).Days = *d;
        }));
  }
  // A text, not written when empty.
  TXPropertyTableBuilder& String(std::string name, std::string T::*field) {
    return Add(Scalar(
        std::move(name), TXPropertyKind::pkString, std::string(),
        [field](const TXPersistent& o) -> TXPropertyValue { return Self(o).*field; },
        [field](TXPersistent& o, const TXPropertyValue& v) {
          if (auto* s = std::get_if<std::string>(&v)) Self(o).*field = *s;
        }));
  }
  // A set of enumeration members named by `identifiers` in ordinal order; without a
  // default it is always written.
  template <class E>
  TXPropertyTableBuilder& Set(std::string name, TXFlags<E> T::*field, std::vector<std::string> identifiers,
                              std::optional<std::type_identity_t<TXFlags<E>>> def = std::nullopt) {
    const size_t n = std::min<size_t>(identifiers.size(), 63);
    const auto bits = [n](const TXFlags<E>& f) {
      int64_t b = 0;
      for (size_t i = 0; i < n; ++i)
        if (f.Contains(static_cast<E>(i))) b |= int64_t{1} << i;
      return b;
    };
    Add(Scalar(
        std::move(name), TXPropertyKind::pkSet,
        def ? std::optional<TXPropertyValue>(bits(*def)) : std::nullopt,
        [field, bits](const TXPersistent& o) -> TXPropertyValue { return bits(Self(o).*field); },
        [field, n](TXPersistent& o, const TXPropertyValue& v) {
          const auto* b = std::get_if<int64_t>(&v);
          if (b == nullptr) return;
          TXFlags<E> f;
          for (size_t i = 0; i < n; ++i)
            if ((*b >> i) & 1) f.Include(static_cast<E>(i));
          Self(o).*field = f;
        }));
    Last().Identifiers = std::move(identifiers);
    return *this;
  }
  // Lines, always written.
  TXPropertyTableBuilder& Strings(std::string name, TXStringList T::*field) {
    return Add(Scalar(
        std::move(name), TXPropertyKind::pkStringList, std::nullopt,
        [field](const TXPersistent& o) -> TXPropertyValue { return (Self(o).*field).Lines; },
        [field](TXPersistent& o, const TXPropertyValue& v) {
          if (auto* l = std::get_if<std::vector<std::string>>(&v)) (Self(o).*field).Lines = *l;
        }));
  }
  // A sub-object held by value.
  template <class U>
    requires std::is_base_of_v<TXPersistent, U>
  TXPropertyTableBuilder& Object(std::string name, U T::*field) {
    return ObjectOf(std::move(name), KindOf<U>(), [field](T& o) -> TXPersistent* { return &(o.*field); });
  }
  // A sub-object held by an owning pointer (may be null).
  template <class U>
  TXPropertyTableBuilder& Object(std::string name, TXOwned<U> T::*field) {
    return ObjectOf(std::move(name), KindOf<U>(), [field](T& o) -> TXPersistent* { return (o.*field).get(); });
  }
  // A sub-object reached through an accessor (may return null).
  TXPropertyTableBuilder& Object(std::string name, std::function<TXPersistent*(T&)> get) {
    return ObjectOf(std::move(name), TXPropertyKind::pkObject, std::move(get));
  }
  // A counted object behind a reference (may be null).
  template <class U>
  TXPropertyTableBuilder& Interface(std::string name, TXRef<U> T::*field) {
    return ObjectOf(std::move(name), TXPropertyKind::pkInterface, [field](T& o) -> TXPersistent* {
      return dynamic_cast<TXPersistent*>((o.*field).get());
    });
  }
  // Any scalar kind through a getter and a setter.
  TXPropertyTableBuilder& Value(std::string name, TXPropertyKind kind,
                                std::function<TXPropertyValue(const T&)> get,
                                std::function<void(T&, const TXPropertyValue&)> set,
                                std::optional<TXPropertyValue> def = std::nullopt) {
    return Add(Scalar(
        std::move(name), kind, std::move(def), [get](const TXPersistent& o) { return get(Self(o)); },
        [set](TXPersistent& o, const TXPropertyValue& v) { set(Self(o), v); }));
  }
  // A binary defined property, written after the published ones when `hasData` holds.
  TXPropertyTableBuilder& Binary(std::string name, std::function<bool(const T&)> hasData,
                                 std::function<std::vector<uint8_t>(const T&)> write,
                                 std::function<bool(T&, std::span<const uint8_t>)> read) {
    TXBinaryProperty b;
    b.Name = std::move(name);
    b.HasData = [hasData](const TXPersistent& o) { return hasData(Self(o)); };
    b.Write = [write](const TXPersistent& o) { return write(Self(o)); };
    b.Read = [read](TXPersistent& o, std::span<const uint8_t> bytes) { return read(Self(o), bytes); };
    Table_.Binaries_.push_back(std::move(b));
    return *this;
  }
  // The last property added is never written.
  TXPropertyTableBuilder& NotStored() {
    Last().Stored = [](const TXPersistent&) { return false; };
    return *this;
  }
  // The last property added is written only when `stored` holds.
  TXPropertyTableBuilder& StoredIf(std::function<bool(const T&)> stored) {
    Last().Stored = [stored](const TXPersistent& o) { return stored(Self(o)); };
    return *this;
  }

  operator TXPropertyTable() const& { return Table_; }

 private:
  static const T& Self(const TXPersistent& o) { return static_cast<const T&>(o); }
  static T& Self(TXPersistent& o) { return static_cast<T&>(o); }

  template <class V>
  static std::optional<TXPropertyValue> OptionalInt(const std::optional<V>& v) {
    return v ? std::optional<TXPropertyValue>(static_cast<int64_t>(*v)) : std::nullopt;
  }
  template <class U>
  static constexpr TXPropertyKind KindOf();

  // A scalar property.
  static TXProperty Scalar(std::string name, TXPropertyKind kind, std::optional<TXPropertyValue> def,
                           std::function<TXPropertyValue(const TXPersistent&)> get,
                           std::function<void(TXPersistent&, const TXPropertyValue&)> set) {
    TXProperty p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Default = std::move(def);
    p.Get = std::move(get);
    p.Set = std::move(set);
    return p;
  }

  TXProperty& Last() { return Table_.Properties_.back(); }
  TXPropertyTableBuilder& Add(TXProperty p) {
    Table_.Properties_.push_back(std::move(p));
    return *this;
  }
  template <class F>
  TXPropertyTableBuilder& Number(std::string name, TXPropertyKind kind, F T::*field,
                                 std::optional<TXPropertyValue> def) {
    return Add(Scalar(
        std::move(name), kind, std::move(def),
        [field](const TXPersistent& o) -> TXPropertyValue { return static_cast<int64_t>(Self(o).*field); },
        [field](TXPersistent& o, const TXPropertyValue& v) {
          if (auto* i = std::get_if<int64_t>(&v)) Self(o).*field = static_cast<F>(*i);
        }));
  }
  TXPropertyTableBuilder& ObjectOf(std::string name, TXPropertyKind kind,
                                   std::function<TXPersistent*(T&)> get) {
    TXProperty p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Object = [get](TXPersistent& o) { return get(Self(o)); };
    return Add(std::move(p));
  }

  TXPropertyTable Table_;
};

class TXCollection;

template <class T>
template <class U>
constexpr TXPropertyKind TXPropertyTableBuilder<T>::KindOf() {
  if constexpr (std::is_base_of_v<TXCollection, U>) return TXPropertyKind::pkCollection;
  return TXPropertyKind::pkObject;
}

template <class T>
TXPropertyTableBuilder<T> TXPropertyTable::Root(std::string_view className) {
  return TXPropertyTableBuilder<T>(className, nullptr);
}

template <class T>
TXPropertyTableBuilder<T> TXPropertyTable::Derive(const TXPropertyTable& base, std::string_view className) {
  return TXPropertyTableBuilder<T>(className, &base);
}

// The published properties of `object`'s class, or null when it publishes none.
inline const TXPropertyTable* PropertiesOf(const TXPersistent& object) {
  return object.PublishedProperties();
}
