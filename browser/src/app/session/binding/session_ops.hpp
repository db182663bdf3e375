#pragma once

// The session over the App: saving the open tabs and restoring them at start.

#include "app/app.hpp"

namespace lumra::app::session {

// Writes "session.json", the open workspace and the store, except while an
// unclean exit's tabs wait for the user's answer (App::rescue).
void save_session(App& app);
// Restores the saved tabs as sleeping tabs; false when there was nothing to restore.
[[nodiscard]] bool restore_session_at_start(App& app);

}  // namespace lumra::app::session
