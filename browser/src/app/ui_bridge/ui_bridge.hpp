#pragma once

// The bridge to the UI page that the runtime core calls: the page-message
// router, the view-model push, a few calls into the page and the address
// bar's navigation. The page's commands go to app/chrome/binding/command_handler.
// Declared below the features that call it; defined in app/chrome/binding,
// above the features it reaches.

#include <cstdint>
#include <string>
#include <string_view>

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

// Typed text or an address carried out as the address bar does: in the
// active tab, or in its right pane while that has the focus.
void navigate_address(App& app, std::string_view text);
// Loads an address in the active tab's right pane, if it has one.
void navigate_right_pane(App& app, const std::string& address);
// The address held until the private Tor route was ready, if any, goes where
// a typed one goes.
void navigate_pending_address(App& app);

}  // namespace lumra::app::chrome
