/*
 * Turns raw byte counts into spaced progress reports, taking the speed from the bytes gained since
 * the last sample and the state from the known total.
 */
#include "downloads/progress_meter.hpp"

#include <chrono>
#include <limits>

#include "downloads/dl_entry.hpp"

namespace lumra::downloads {
namespace {

constexpr auto kReportEvery = std::chrono::milliseconds(100);
constexpr double kMinSampleSeconds = 0.05;

}  // namespace

std::uint64_t speed_to_u64(double bytes_per_second) {
  // The negated test also sends NaN to 0.
  if (!(bytes_per_second > 0)) return 0;
  // 2^64 as a double; anything from there on does not fit.
  constexpr double kLimit = 18446744073709551616.0;
  if (bytes_per_second >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes_per_second);
}

std::optional<DownloadState> ProgressMeter::on_bytes(base::MonotonicTime now, std::int64_t bytes,
                                                     std::int64_t total) {
  // A clock reading before the last report is dropped as well.
  if (now < last_report_ || now - last_report_ < kReportEvery) return std::nullopt;
  last_report_ = now;
  const std::uint64_t got = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
  const double window = now >= last_sample_ ? std::chrono::duration<double>(now - last_sample_).count() : 0.0;
  std::uint64_t speed = 0;
  if (window > kMinSampleSeconds) {
    // A count that fell back gives a gain of 0 instead of wrapping. A gain of 300000 bytes over
    // 0.15 s gives 2000000.
    const std::uint64_t gained = got > last_bytes_ ? got - last_bytes_ : 0;
    speed = speed_to_u64(static_cast<double>(gained) / window);
    last_bytes_ = got;
    last_sample_ = now;
  }
  // A total below 1 means the size is unknown, so the state stays "progress".
  const bool running = total < 1 || got < static_cast<std::uint64_t>(total);
  return DownloadState{std::string(running ? kProgress : kCompleted), id_, got, total, speed};
}

}  // namespace lumra::downloads
