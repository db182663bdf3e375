#pragma once

// The engine's side of one download, as the core sees it. The GTK backend
// implements DownloadControl over a WebKitDownload and feeds the
// DownloadWatch that download_start gives back (download_start.hpp).

#include <cstdint>

#include "platform/status.hpp"

namespace lumra::downloads {

enum class EngineState { in_progress, completed, interrupted };

// Why an interrupted download stopped.
enum class InterruptReason { none, user_canceled, user_paused, other };

// What the engine knows about one download at this moment.
struct EngineSnapshot {
  EngineState state = EngineState::in_progress;
  InterruptReason reason = InterruptReason::none;
  std::int64_t bytes = 0;   // received so far
  std::int64_t total = -1;  // -1 when the engine does not know it
};

// Operations on one live download. Called on the main thread. An engine
// without pausing answers pause and resume with PlatformError unsupported.
class DownloadControl {
 public:
  virtual ~DownloadControl() = default;
  [[nodiscard]] virtual platform::Status cancel() = 0;
  [[nodiscard]] virtual platform::Status pause() = 0;
  [[nodiscard]] virtual platform::Status resume() = 0;
  [[nodiscard]] virtual EngineSnapshot snapshot() const = 0;
};

}  // namespace lumra::downloads
