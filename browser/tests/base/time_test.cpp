/*
 * Checks the conversions from time points to Unix time and calendar fields, then the real and the
 * fake clock. Fixed instants give exact answers, while the real clocks can only be held to lower
 * bounds and ordering.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/clock.hpp"
#include "base/time.hpp"

using namespace lumra::base;
using namespace std::chrono_literals;

TEST(Time, UnixTimesOfInstants) {
  const auto epoch = std::chrono::system_clock::time_point{};
  EXPECT_EQ(unix_seconds_of(epoch), 0u);
  EXPECT_EQ(unix_millis_of(epoch + 1500ms), 1500u);
  // Part seconds are dropped, not rounded: 1500 ms is 1 s.
  EXPECT_EQ(unix_seconds_of(epoch + 1500ms), 1u);
  EXPECT_EQ(unix_seconds_of(epoch + 1'700'000'000s), 1'700'000'000u);
}

TEST(Time, BeforeNineteenSeventyIsZero) {
  const auto epoch = std::chrono::system_clock::time_point{};
  // The results are unsigned, so earlier instants are held at 0 instead of wrapping to huge
  // values.
  EXPECT_EQ(unix_seconds_of(epoch - 1s), 0u);
  EXPECT_EQ(unix_millis_of(epoch - 1ms), 0u);
  EXPECT_EQ(unix_seconds_of(epoch - 500ms), 0u);
}

TEST(Time, NowIsAfterTwentyTwenty) {
  EXPECT_GT(unix_seconds(), 1'577'836'800u);
  // Seconds are read first: if a second ticks over between the two reads, ms / 1000 is only
  // larger.
  const auto s = unix_seconds();
  const auto ms = unix_millis();
  EXPECT_GE(ms / 1000, s);
}

TEST(Time, UtcCalendar) {
  EXPECT_EQ(utc_from_unix_seconds(0), (UtcDateTime{1970, 1, 1, 0, 0, 0}));
  EXPECT_EQ(utc_from_unix_seconds(951'782'400), (UtcDateTime{2000, 2, 29, 0, 0, 0}));
  EXPECT_EQ(utc_from_unix_seconds(1'700'000'000), (UtcDateTime{2023, 11, 14, 22, 13, 20}));
  EXPECT_EQ(utc_from_unix_seconds(4'102'444'799), (UtcDateTime{2099, 12, 31, 23, 59, 59}));
}

TEST(Clock, SystemClockReadsTheRealClocks) {
  const Clock& clock = system_clock();
  EXPECT_GT(clock.unix_seconds(), 1'577'836'800u);
  const auto a = clock.monotonic();
  const auto b = clock.monotonic();
  // Two close reads may be equal.
  EXPECT_LE(a, b);
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  FakeClock clock(1'000'000);
  const auto start = clock.monotonic();
  EXPECT_EQ(clock.unix_millis(), 1'000'000u);
  EXPECT_EQ(clock.unix_seconds(), 1000u);
  EXPECT_EQ(clock.monotonic(), start);

  clock.advance(24h);
  EXPECT_EQ(clock.unix_seconds(), 1000u + 86'400u);
  EXPECT_EQ(clock.monotonic() - start, 24h);

  clock.advance(-2000s);  // the wall clock goes back, the monotonic one does not
  EXPECT_EQ(clock.unix_seconds(), 1000u + 86'400u - 2000u);
  EXPECT_EQ(clock.monotonic() - start, 24h);

  // The wall clock stands at 85,400 s and 3,600,000 s are taken off, so it stops at 0.
  clock.advance(-1000h);
  EXPECT_EQ(clock.unix_millis(), 0u);

  clock.set_unix_millis(42);
  EXPECT_EQ(clock.unix_millis(), 42u);
}
