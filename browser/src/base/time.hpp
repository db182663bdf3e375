#pragma once

// Time stamps as the browser stores them: Unix seconds or milliseconds from the
// system's precise wall clock (0 for any instant before 1970), and the
// monotonic clock for periods and time limits of the main thread.

#include <chrono>
#include <cstdint>

namespace lumra::base {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;

// Whole Unix seconds / milliseconds of a wall-clock instant; 0 before 1970.
[[nodiscard]] std::uint64_t unix_seconds_of(std::chrono::system_clock::time_point t);
[[nodiscard]] std::uint64_t unix_millis_of(std::chrono::system_clock::time_point t);

// The same for the current instant of the system clock.
[[nodiscard]] std::uint64_t unix_seconds();
[[nodiscard]] std::uint64_t unix_millis();

[[nodiscard]] inline MonotonicTime monotonic_now() { return MonotonicClock::now(); }

// A UTC calendar date and time (proleptic Gregorian, no time zone).
struct UtcDateTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;

  friend bool operator==(const UtcDateTime&, const UtcDateTime&) = default;
};

// Splits Unix seconds into days and seconds of the day and turns the days
// into year, month and day (civil-from-days).
[[nodiscard]] UtcDateTime utc_from_unix_seconds(std::uint64_t seconds);

}  // namespace lumra::base
