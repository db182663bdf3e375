#pragma once

// The UI page's own process can die like any page's. Without its document
// the window has no tab strip, address bar or buttons, so the document is
// loaded again: at once after a first failure, and no sooner than a minute
// after the previous one when it fails again (the same pace as a tab's
// reload), so a document that kills its process as it loads cannot keep the
// engine busy. The new document says "ready" and gets the whole state.

#include <cstdint>

#include "app/app.hpp"

namespace lumra::app {

// A process failure of the UI view (`kind` as the tabs' failure kinds).
void ui_process_failed(App& app, std::uint32_t kind);

// Loads the document again when a delayed reload is due (the loop's timed jobs).
void ui_reload_when_due(App& app);

}  // namespace lumra::app
