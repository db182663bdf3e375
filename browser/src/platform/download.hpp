#pragma once

// A download the engine runs for a page, as the core sees it. The backend
// implements DownloadControl over its own download object and, once the
// engine knows the suggested file name, asks the view's DownloadHandler
// where to write; the answer's observer then hears of progress and the end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/status.hpp"

namespace lumra::platform {

enum class DownloadState { in_progress, completed, interrupted };

// Why an interrupted download stopped.
enum class DownloadStopReason { none, user_canceled, user_paused, other };

// What the engine knows about one download at this moment.
struct DownloadSnapshot {
  DownloadState state = DownloadState::in_progress;
  DownloadStopReason reason = DownloadStopReason::none;
  std::int64_t bytes = 0;   // received so far
  std::int64_t total = -1;  // -1 when the engine does not know it
};

// Operations on one live download. Called on the main thread. An engine
// without pausing answers pause and resume with PlatformError unsupported.
class DownloadControl {
 public:
  virtual ~DownloadControl() = default;
  [[nodiscard]] virtual Status cancel() = 0;
  [[nodiscard]] virtual Status pause() = 0;
  [[nodiscard]] virtual Status resume() = 0;
  // Whether pause can ever work here: the panel offers it only then.
  [[nodiscard]] virtual bool can_pause() const = 0;
  [[nodiscard]] virtual DownloadSnapshot snapshot() const = 0;
};

// Follows one started download; the backend calls it on the main thread.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;
  virtual void on_bytes_changed() = 0;
  // Finished, failed, paused or resumed: the control's snapshot says which.
  virtual void on_state_changed() = 0;
};

struct DownloadDecision {
  // Where the engine must write; none when the download was refused (and
  // already cancelled through its control).
  std::optional<std::filesystem::path> path;
  std::shared_ptr<DownloadObserver> observer;
};

// One view's answer to a download that starts: the request's address and
// the name the engine suggests.
using DownloadHandler = std::function<DownloadDecision(const std::string& url, const std::string& suggested_name,
                                                       std::shared_ptr<DownloadControl> control)>;

}  // namespace lumra::platform
