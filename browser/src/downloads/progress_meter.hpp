#pragma once

// Thins a download's byte-count reports to one per 100 ms and measures its
// speed over windows longer than 50 ms.

#include <cstdint>
#include <optional>

#include "base/time.hpp"
#include "downloads/download_events.hpp"

namespace lumra::downloads {

class ProgressMeter {
 public:
  ProgressMeter(std::uint64_t id, base::MonotonicTime start)
      : id_(id), last_report_(start), last_sample_(start) {}

  // The report for a byte count seen at `now`, or none inside 100 ms of the
  // last one. State "completed" once a known total is reached, else
  // "progress". Negative bytes count as 0.
  [[nodiscard]] std::optional<DownloadState> on_bytes(base::MonotonicTime now, std::int64_t bytes,
                                                      std::int64_t total);

 private:
  std::uint64_t id_;
  base::MonotonicTime last_report_;
  base::MonotonicTime last_sample_;
  std::uint64_t last_bytes_ = 0;
};

// Bytes per second, truncated; negative gives 0, beyond the range the maximum.
[[nodiscard]] std::uint64_t speed_to_u64(double bytes_per_second);

}  // namespace lumra::downloads
