#pragma once

// "run.marker": written into the profile folder when a run starts and
// removed when it ends in order, so a marker found at start means the last
// run of the profile did not end in order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_record.hpp"

namespace lumra::storage {

inline constexpr std::string_view kRunMarkerFileName = "run.marker";
inline constexpr std::string_view kRunMarkerVersion = "1.2";

// Every member is required when read.
struct RunMarker {
  std::uint32_t pid = 0;
  std::uint64_t started = 0;  // Unix seconds
  std::string version = std::string(kRunMarkerVersion);

  friend bool operator==(const RunMarker&, const RunMarker&) = default;
};

const json::Record<RunMarker>& json_record(json::Tag<RunMarker>);

// The marker of this process, started now.
[[nodiscard]] RunMarker current_run_marker();

// The compact text of the file.
[[nodiscard]] std::string run_marker_text(const RunMarker& marker);

// The marker in `dir`, or nothing when it is missing, unreadable or not a
// marker.
[[nodiscard]] std::optional<RunMarker> read_run_marker(const std::filesystem::path& dir);

// Writes `marker` into `dir`, creating the folder with its parents.
[[nodiscard]] std::expected<void, std::string> write_run_marker(const std::filesystem::path& dir,
                                                                const RunMarker& marker);

// The start-of-run step: reads an earlier marker, writes this run's (a
// failure is a WARN line and the run goes on) and logs a WARN naming the
// earlier run when there was one. Returns the earlier marker.
std::optional<RunMarker> mark_run_started(const std::filesystem::path& dir, std::string_view profile_id,
                                          const RunMarker& marker);

}  // namespace lumra::storage
