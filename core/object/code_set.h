// A set of small codes 0..63 held in one 64-bit word.
#pragma once

#include <cstdint>
#include <initializer_list>

class TXCodeSet {
 public:
  constexpr TXCodeSet() = default;
  constexpr TXCodeSet(std::initializer_list<int> codes) {
    for (int c : codes) Include(c);
  }

  // Codes outside 0..63 are ignored.
  constexpr void Include(int code) {
    // The range check keeps the shift below 64, since shifting a 64-bit value by 64 or more is
    // undefined. For example, Include(3) sets bit 3, giving Bits 8.
    if (code >= 0 && code < 64) Bits_ |= uint64_t{1} << code;
  }
  constexpr void Exclude(int code) {
    if (code >= 0 && code < 64) Bits_ &= ~(uint64_t{1} << code);
  }
  constexpr bool Contains(int code) const {
    // Contains(64) or Contains(-1) is false rather than a bad shift.
    return code >= 0 && code < 64 && (Bits_ >> code) & 1;
  }
  constexpr bool Empty() const { return Bits_ == 0; }
  // The raw word; {0, 2} gives 5.
  constexpr uint64_t Bits() const { return Bits_; }
  constexpr bool operator==(const TXCodeSet&) const = default;

 private:
  uint64_t Bits_ = 0;
};
