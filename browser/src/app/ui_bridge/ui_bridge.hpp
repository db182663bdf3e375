#pragma once

// The bridge to the UI page that the runtime core calls: the page-message
// router, the view-model push and a few calls into the page. The page's
// commands go to app/chrome/binding/command_handler.

#include <cstdint>
#include <string>

#include "app/app.hpp"

namespace lumra::app::chrome {

// Hands a page script's message to its owner by its member "tw".
void page_ipc_dispatch(App& app, std::uint64_t view_id, bool pane, const std::string& text,
                       const std::string& sender_url = {});
// Rebuilds the view model and hands it to the UI page's window.render.
void sync_chrome_ui(App& app);
// The same, skipped when the last push was under 300 ms ago unless forced.
void push_state_throttled(App& app, bool force);
// Runs a script in the UI page without waiting for it.
void run_ui_script(App& app, const std::string& source);

}  // namespace lumra::app::chrome
