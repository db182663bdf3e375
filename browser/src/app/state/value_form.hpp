#pragma once

// How numbers travel in the view model: rounded to tenths, whole, or as
// saturated integers; a number JSON cannot hold becomes null.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace lumra::app::state {

// round(x * 10) / 10, halves away from zero; null when not finite.
[[nodiscard]] nlohmann::json tenths_f64(double x);
// The same computed in f32, widened without further rounding.
[[nodiscard]] nlohmann::json tenths_f32(float x);
// x unchanged; null when not finite.
[[nodiscard]] nlohmann::json plain_f64(double x);
// x rounded to a whole number, kept as a float; null when not finite.
[[nodiscard]] nlohmann::json whole_f64(double x);
// x rounded half away from zero with saturation; NaN gives 0.
[[nodiscard]] std::int64_t int_from_f64(double x);

}  // namespace lumra::app::state
