/*
 * Turns system-clock instants into unsigned Unix time stamps, and splits such seconds into a UTC
 * date and time by integer arithmetic alone. The functions for the current time pass the clock's
 * reading to the conversions, so both share the clamp to 0.
 */
#include "base/time.hpp"

namespace lumra::base {

std::uint64_t unix_millis_of(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Clamped before the cast, which would turn a negative count into a huge stamp.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t unix_seconds_of(std::chrono::system_clock::time_point t) {
  // Floor, not truncation toward zero, is irrelevant here: negatives give 0.
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::uint64_t unix_seconds() { return unix_seconds_of(std::chrono::system_clock::now()); }

std::uint64_t unix_millis() { return unix_millis_of(std::chrono::system_clock::now()); }

UtcDateTime utc_from_unix_seconds(std::uint64_t seconds) {
  const std::uint64_t days = seconds / 86400;
  const std::uint64_t rest = seconds % 86400;
  // Howard Hinnant's civil_from_days, for days counted from 1970-01-01 (>= 0).
  const std::int64_t z = static_cast<std::int64_t>(days) + 719468;
  // Days now count from 1 March of year 0, which puts the leap day last in each year. An era is
  // 400 years, or 146097 days.
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;                                  // [0, 146096]
  // The corrections take out the leap days, so that dividing by 365 gives whole years.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // [0, 365]
  // Months count from March as 0, and five of them span 153 days. For 1970-01-01, doy is 306, so
  // mp is 10, d is 1 and m is 1.
  const std::int64_t mp = (5 * doy + 2) / 153;                                // [0, 11]
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;                        // [1, 31]
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;                           // [1, 12]
  // January and February close the March-based year, so they belong to the next calendar year.
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  UtcDateTime out;
  out.year = y;
  out.month = static_cast<unsigned>(m);
  out.day = static_cast<unsigned>(d);
  out.hour = static_cast<unsigned>(rest / 3600);
  out.minute = static_cast<unsigned>(rest % 3600 / 60);
  out.second = static_cast<unsigned>(rest % 60);
  return out;
}

}  // namespace lumra::base
