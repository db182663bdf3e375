#pragma once

// The session over the App: saving the open tabs, restoring them at start,
// and the tabs an unclean exit left, kept until the user answers for them.

#include <vector>

#include "app/app.hpp"

namespace lumra::app::session {

// Writes "session.json", the open workspace and the store. A workspace whose
// tabs wait for the recovery answer is not written.
void save_session(App& app);
// Restores the saved tabs as sleeping tabs; false when there was nothing to restore.
[[nodiscard]] bool restore_session_at_start(App& app);

// Takes the tabs an unclean exit left (`crashed`, open in `workspace`) into
// the offer, after any tabs still kept from an earlier unanswered one, and
// writes them to "recovery.json". The offer's tab count; 0 when nothing waits.
std::size_t keep_rescue(App& app, const std::vector<storage::SessionTab>& crashed, std::uint64_t crashed_active,
                        std::optional<std::uint64_t> workspace);
// The user answered the offer: its tabs and file are gone.
void answer_rescue(App& app);
// "Не нужно": the kept tabs are not opened. The workspace they were open in
// keeps them and is closed, so this run's tabs do not replace them.
void decline_rescue(App& app);

}  // namespace lumra::app::session
