/*
 * Maps the engine's state to the list's state name, consulting the interrupt reason only for an
 * interrupted download, where a user's cancel or pause gets its own name.
 */
#include "downloads/state_name.hpp"

#include "downloads/dl_entry.hpp"

namespace lumra::downloads {

std::string_view download_state_name(EngineState state, InterruptReason reason) {
  switch (state) {
    case EngineState::completed:
      return kCompleted;
    case EngineState::interrupted:
      if (reason == InterruptReason::user_canceled) return kCanceled;
      if (reason == InterruptReason::user_paused) return kPaused;
      return kInterrupted;
    case EngineState::in_progress:
      break;
  }
  return kProgress;
}

}  // namespace lumra::downloads
