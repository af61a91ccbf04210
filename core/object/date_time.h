// Dates and times as days since 1899-12-30 in local time, the way files and
// settings keep them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

struct TXDateTime {
  double Days = 0;  // 0: unknown

  constexpr bool IsZero() const { return Days == 0; }
  constexpr bool operator==(const TXDateTime&) const = default;

  // From a civil date and time; nullopt when a field is out of range.
  static std::optional<TXDateTime> FromCivil(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0, int millisecond = 0);
  // From a FAT date (bits 15-9 year since 1980, 8-5 month, 4-0 day) and time
  // (bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2); nullopt when invalid.
  static std::optional<TXDateTime> FromFat(uint16_t date, uint16_t time);
  // The local wall-clock time of a system-clock instant.
  static TXDateTime FromSystemClock(std::chrono::system_clock::time_point t);
  // The system-clock instant of this local wall-clock time.
  std::chrono::system_clock::time_point ToSystemClock() const;

  // Civil fields; rounding to the nearest millisecond.
  struct Civil {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
  };
  Civil ToCivil() const;
};
