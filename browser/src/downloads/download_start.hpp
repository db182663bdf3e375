#pragma once

// The engine hands every download a page starts to download_start before
// anything is written: the guard vets the name, a blocked download is
// cancelled and reported, an allowed one gets its id, its path and a watch
// that turns the engine's progress and state changes into reports.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/time.hpp"
#include "downloads/download_events.hpp"
#include "downloads/download_runtime.hpp"
#include "downloads/engine.hpp"
#include "downloads/progress_meter.hpp"

namespace lumra::downloads {

// Captured once per tab web view.
struct StartContext {
  std::shared_ptr<const std::atomic<bool>> guard;  // the download_guard setting, read once per download
  DownloadSend send;
  std::uint64_t tab = 0;
  bool private_tab = false;  // the log then names the file only
};

struct StartRequest {
  std::string url;
  std::filesystem::path proposed_path;
};

// Follows one started download; the engine calls it on the main thread.
class DownloadWatch {
 public:
  DownloadWatch(std::uint64_t id, std::shared_ptr<DownloadControl> control, DownloadSend send,
                base::MonotonicTime start, std::filesystem::path path = {}, bool private_tab = false)
      : id_(id),
        control_(std::move(control)),
        send_(std::move(send)),
        meter_(id, start),
        path_(std::move(path)),
        private_tab_(private_tab) {}

  [[nodiscard]] std::uint64_t id() const { return id_; }
  // More bytes arrived: a report at most every 100 ms, with the speed.
  void on_bytes_changed(base::MonotonicTime now);
  // The engine's state changed (finished, failed, paused, resumed). A
  // failure's reason is logged with the engine's own text and left for the
  // list to show.
  void on_state_changed();

 private:
  std::uint64_t id_;
  std::shared_ptr<DownloadControl> control_;
  DownloadSend send_;
  void note_failure() const;

  ProgressMeter meter_;
  std::filesystem::path path_;  // the file it writes
  bool private_tab_;
};

struct StartOutcome {
  std::uint64_t id = 0;
  // Where the engine must write; none when the download was blocked (and
  // already cancelled).
  std::optional<std::filesystem::path> path;
  std::shared_ptr<DownloadWatch> watch;  // set when started
};

[[nodiscard]] StartOutcome download_start(DownloadRuntime& runtime, const StartContext& context,
                                          const StartRequest& request, std::shared_ptr<DownloadControl> control,
                                          base::MonotonicTime now);

}  // namespace lumra::downloads
