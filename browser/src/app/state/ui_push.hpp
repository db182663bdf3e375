#pragma once

// The UI push: after every change the UI shows, the whole view model goes to
// the UI page's window.render in one script. The three long lists travel only
// when their change hash differs from the last push the page took, so the
// hashes are forgotten whenever the page's document may have lost them.

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"

namespace lumra::app::state {

// Tells new-tab pages about pause and dim changes, then renders the view
// model in the UI page. Never fails as seen by the caller.
void sync_chrome_ui(App& app, BridgeState& bridge);

// The same, skipped when the last push was under 300 ms ago unless forced.
void push_state_throttled(App& app, BridgeState& bridge, bool force);

// The UI page's document started loading (first load or reload): it has
// none of the lists, so the next push carries all of them.
void ui_document_loaded(BridgeState& bridge);

// The UI page defined window.render and said so: a full push.
void ui_page_ready(App& app, BridgeState& bridge);

}  // namespace lumra::app::state
