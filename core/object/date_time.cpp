/*
 * Converts between local civil date-times and a day count from 1899-12-30: the whole part is the
 * day and the fraction is the time of day. FromCivil checks the fields and builds the value, and
 * FromFat and FromSystemClock feed into it. ToCivil splits the value back with millisecond
 * rounding, and ToSystemClock turns it into an instant through mktime.
 */
#include "core/object/date_time.h"

#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr double kMsPerDay = 86400000.0;

}  // namespace

std::optional<TXDateTime> TXDateTime::FromCivil(int y, int m, int d, int hh, int mm, int ss,
                                                int ms) {
  // A negative month or day becomes a huge unsigned value, so ymd.ok() rejects it.
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || y < 1 || y > 9999 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 ||
      ss > 59 || ms < 0 || ms > 999)
    return std::nullopt;
  // 1900-01-01 is 2 days after the epoch, giving 2.0; 12:00 then adds 0.5, making 2.5.
  const double days = static_cast<double>((sys_days{ymd} - kEpoch).count());
  const double fraction = ((hh * 60.0 + mm) * 60.0 + ss) * 1000.0 + ms;
  // Before the epoch the fraction counts away from zero, as the day number does.
  return TXDateTime{days >= 0 ? days + fraction / kMsPerDay : days - fraction / kMsPerDay};
}

std::optional<TXDateTime> TXDateTime::FromFat(uint16_t date, uint16_t time) {
  // Date 0x0021 decodes to year 0 (1980), month 1 and day 1. Seconds are stored halved, so only
  // even seconds occur. Month 0, day 0 or hours above 23 give nullopt.
  return FromCivil(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                   (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

TXDateTime::Civil TXDateTime::ToCivil() const {
  const double whole = std::trunc(Days);
  // Rounding can reach a full day, for example with a fraction just under 1.
  int64_t ms = std::llround(std::fabs(Days - whole) * kMsPerDay);
  int64_t dayCount = static_cast<int64_t>(whole);
  // That full day is carried into the day count away from zero, matching how FromCivil built
  // negative values.
  if (ms >= 86400000) {
    ms -= 86400000;
    dayCount += Days >= 0 ? 1 : -1;
  }
  const year_month_day ymd{kEpoch + days{dayCount}};
  return Civil{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(ms / 3600000),
               static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
               static_cast<int>(ms % 1000)};
}

TXDateTime TXDateTime::FromSystemClock(system_clock::time_point t) {
  const std::time_t seconds = system_clock::to_time_t(t);
  std::tm local{};
  // localtime_r is the POSIX re-entrant form.
  localtime_r(&seconds, &local);
  // For instants before 1970 the remainder is negative; it is clamped to 0 below.
  const int ms = static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
  return FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, ms < 0 ? 0 : ms)
      .value_or(TXDateTime{});
}

system_clock::time_point TXDateTime::ToSystemClock() const {
  const Civil c = ToCivil();
  std::tm local{};
  local.tm_year = c.Year - 1900;
  local.tm_mon = c.Month - 1;
  local.tm_mday = c.Day;
  local.tm_hour = c.Hour;
  local.tm_min = c.Minute;
  local.tm_sec = c.Second;
  // -1 lets mktime decide whether daylight saving time applies.
  local.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&local)) + milliseconds(c.Millisecond);
}
