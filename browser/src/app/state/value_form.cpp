/*
 * Rounds numbers for the view model and tests the rounded result rather than the input, so an
 * overflow on the way is caught too.
 */
#include "app/state/value_form.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumra::app::state {

nlohmann::json tenths_f64(double x) {
  // A finite x near the top of the double range overflows in x * 10 and so becomes null as well.
  const double r = std::round(x * 10.0) / 10.0;
  return std::isfinite(r) ? nlohmann::json(r) : nlohmann::json();
}

nlohmann::json tenths_f32(float x) {
  const float r = std::round(x * 10.0f) / 10.0f;
  return std::isfinite(r) ? nlohmann::json(static_cast<double>(r)) : nlohmann::json();
}

nlohmann::json plain_f64(double x) { return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(); }

nlohmann::json whole_f64(double x) {
  const double r = std::round(x);
  return std::isfinite(r) ? nlohmann::json(r) : nlohmann::json();
}

std::int64_t int_from_f64(double x) {
  // NaN would fail both range tests below and reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // 2^63 is exactly representable; anything at or above it saturates.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // The test is strict because -2^63 itself fits.
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace lumra::app::state
