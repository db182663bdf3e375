#pragma once

// The tabs a run starts with: the command line's addresses with the saved
// tabs asleep in front of them, else a blank tab when an unclean exit left
// the saved tabs for the recovery offer, else the saved session, else a
// blank tab; then the recovery notice when tabs wait for an answer. The
// UI page's view comes after them, so the first page's web process starts
// before the UI page's, not beside it.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace lumra::app {

void open_first_tabs(App& app, const std::vector<std::string>& addresses, std::vector<storage::SessionTab> crash_tabs,
                     std::uint64_t crash_active);

// Makes the UI page's web view (until then `App::chrome` is empty), lays
// the window out again around it and pushes the whole state. Fails when the
// view cannot be made.
[[nodiscard]] std::expected<void, std::string> build_chrome_view(App& app);

// The session kept for the crash notice: the saved tabs when the last run
// did not end in order and `restore_session` is on, else none.
[[nodiscard]] std::vector<storage::SessionTab> crash_recovery_tabs(bool previous_unfinished,
                                                                   const storage::Store& store);

}  // namespace lumra::app
