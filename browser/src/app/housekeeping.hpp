#pragma once

// The loop's periodic pass, run when its wait ran out (at most 1 s after the
// last event, 100 ms while tab views wait to be hidden). Each job keeps its
// own time stamp in the App and returns at once when it is not due.

#include <cstdint>
#include <string>

#include "app/app.hpp"

namespace lumra::app {

void housekeeping_pass(App& app);

// A page committed: the session check (and save, when the tabs changed)
// runs about a second from now instead of at its next turn. Later calls
// before that check leave it where it is, so a burst makes one write.
void session_check_soon(App& app);

// The text that job 16 compares to decide whether the session changed:
// active index, then per tab its view id, pinned and private marks, group,
// address and split pane.
[[nodiscard]] std::string session_signature(const App& app);

// Freeze and discard minutes of the Memory Saver for its mode.
struct SaverMinutes {
  std::uint32_t freeze = 0;
  std::uint32_t discard = 0;
  std::uint32_t level = 0;  // the automatic level ("auto" mode)
};
struct SaverInputs {
  std::string mode;
  std::uint32_t freeze_minutes = 0;  // "custom"
  std::uint32_t discard_minutes = 0;
  double free_pct = 0;
  std::size_t tabs = 0;
  bool energy_low = false;  // energy saver on, on battery, below its threshold
};
[[nodiscard]] SaverMinutes saver_minutes(const SaverInputs& in);

// Whether the user's session is locked (the vault closes with it); an
// unknown answer counts as unlocked.
[[nodiscard]] bool session_locked(App& app);

}  // namespace lumra::app
