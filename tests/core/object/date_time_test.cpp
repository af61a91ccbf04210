/*
 * Checks TXDateTime, which counts days as a double from 30 December 1899 with the time of day as
 * the fraction. The tests cover conversion to and from civil fields, including refusal of invalid
 * dates, FAT packed date and time words, and a round trip through the system clock.
 */
#include "core/object/date_time.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, DaysCountFrom30December1899) {
  EXPECT_EQ(TXDateTime::FromCivil(1899, 12, 30)->Days, 0.0);
  EXPECT_EQ(TXDateTime::FromCivil(1900, 1, 1)->Days, 2.0);
  // 1 January 2000 is 36526 days after the epoch, and noon adds 0.5.
  EXPECT_EQ(TXDateTime::FromCivil(2000, 1, 1, 12)->Days, 36526.5);
  // Before the epoch the time of day still counts forward from midnight.
  EXPECT_EQ(TXDateTime::FromCivil(1899, 12, 29, 6)->Days, -1.25);
  const TXDateTime::Civil c = TXDateTime{-1.25}.ToCivil();
  EXPECT_EQ(c.Day, 29);
  EXPECT_EQ(c.Hour, 6);
}

TEST(DateTime, CivilFieldsRoundTripToTheMillisecond) {
  const auto t = TXDateTime::FromCivil(2024, 2, 29, 23, 59, 59, 999);
  ASSERT_TRUE(t);
  const TXDateTime::Civil c = t->ToCivil();
  EXPECT_EQ(c.Year, 2024);
  EXPECT_EQ(c.Month, 2);
  EXPECT_EQ(c.Day, 29);
  EXPECT_EQ(c.Hour, 23);
  EXPECT_EQ(c.Minute, 59);
  EXPECT_EQ(c.Second, 59);
  EXPECT_EQ(c.Millisecond, 999);
  // 2023 has no 29 February, and hour 24 is out of range.
  EXPECT_FALSE(TXDateTime::FromCivil(2023, 2, 29));
  EXPECT_FALSE(TXDateTime::FromCivil(2023, 1, 1, 24));
}

TEST(DateTime, FatDatesAndTimes) {
  // 2024-05-17 10:30:58
  EXPECT_EQ(TXDateTime::FromFat((44 << 9) | (5 << 5) | 17, (10 << 11) | (30 << 5) | 29),
            TXDateTime::FromCivil(2024, 5, 17, 10, 30, 58));
  EXPECT_FALSE(TXDateTime::FromFat(0, 0)) << "month and day 0";
  // 30 two-second units make 60 seconds, which is refused.
  EXPECT_FALSE(TXDateTime::FromFat((44 << 9) | (5 << 5) | 17, 30 << 5 | 30)) << "60 seconds";
}

TEST(DateTime, SystemClockRoundTripKeepsTheLocalWallClock) {
  const auto now = std::chrono::system_clock::now();
  const TXDateTime local = TXDateTime::FromSystemClock(now);
  const auto back = local.ToSystemClock();
  EXPECT_LE(std::chrono::abs(back - now), std::chrono::milliseconds(2));
}

}  // namespace
