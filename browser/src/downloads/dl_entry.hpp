#pragma once

// One download of the download panel and of "downloads.json".

#include <cstdint>
#include <string>

#include "base/json_record.hpp"

namespace lumra::downloads {

// State names used in reports, in the list and in the file.
inline constexpr std::string_view kProgress = "progress";
inline constexpr std::string_view kPaused = "paused";
inline constexpr std::string_view kBlocked = "blocked";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kCanceled = "canceled";
inline constexpr std::string_view kInterrupted = "interrupted";

struct DlEntry {
  std::uint64_t id = 0;
  std::string url{};
  std::string name{};  // shown to the user
  std::string path{};  // the file the engine writes; for a blocked one the proposed path
  std::uint64_t bytes = 0;
  std::int64_t total = -1;  // -1 when unknown
  std::uint64_t speed = 0;  // smoothed bytes per second, 0 when not running
  std::string state{};
  std::string reason{};  // block reason, else empty
  std::uint64_t tab = 0;
  std::uint64_t created = 0;   // Unix seconds
  std::uint64_t finished = 0;  // Unix seconds of the end state, 0 while running
  friend bool operator==(const DlEntry&, const DlEntry&) = default;
};

// The first nine members are required; tab, created and finished default to 0.
const json::Record<DlEntry>& json_record(json::Tag<DlEntry>);

// "completed", "canceled" or "interrupted".
[[nodiscard]] bool is_end_state(std::string_view state);

}  // namespace lumra::downloads
