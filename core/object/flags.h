// A set of enumeration members held in one 64-bit word.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

template <class E>
class TXFlags {
 public:
  constexpr TXFlags() = default;
  constexpr TXFlags(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }

  // Adds a member.
  constexpr void Include(E m) { Bits_ |= Bit(m); }
  // Removes a member.
  constexpr void Exclude(E m) { Bits_ &= ~Bit(m); }
  // True when the member is in the set.
  constexpr bool Contains(E m) const { return (Bits_ & Bit(m)) != 0; }
  // True when no member is in the set.
  constexpr bool Empty() const { return Bits_ == 0; }
  constexpr bool operator==(const TXFlags&) const = default;

 private:
  static constexpr uint64_t Bit(E m) {
    return uint64_t{1} << static_cast<std::underlying_type_t<E>>(m);
  }
  uint64_t Bits_ = 0;
};
