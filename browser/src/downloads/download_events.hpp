#pragma once

// What the download handlers report to the main loop; the hub applies each
// report to the download list (list_updates.hpp).

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace lumra::downloads {

struct DownloadStarted {
  std::string url;
  std::string path;  // the file the engine writes to
  std::uint64_t id = 0;
  std::uint64_t tab = 0;
};

struct DownloadBlocked {
  std::string url;
  std::string path;    // the proposed path; nothing was written there
  std::string reason;  // shown to the user
  std::uint64_t id = 0;
  std::uint64_t tab = 0;
};

struct DownloadState {
  std::string state;  // a state name of dl_entry.hpp, never "blocked"
  std::uint64_t id = 0;
  std::uint64_t bytes = 0;
  std::int64_t total = -1;  // -1 when unknown
  std::uint64_t speed = 0;  // bytes per second, 0 when not measured
  friend bool operator==(const DownloadState&, const DownloadState&) = default;
};

using DownloadEvent = std::variant<DownloadStarted, DownloadBlocked, DownloadState>;

// Posts one report to the main loop; a post after the loop ended is dropped.
using DownloadSend = std::function<void(DownloadEvent)>;

}  // namespace lumra::downloads
