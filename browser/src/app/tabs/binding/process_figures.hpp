#pragma once

// The process figures beside the tab sampling of tab_ops.hpp: which engine
// processes the task manager lists, and the process that renders each tab.

#include <cstdint>
#include <vector>

#include "app/app.hpp"

namespace lumra::app::tabs {

// Re-reads the process that renders a tab's (or its right pane's) web view:
// the engine starts a new one after a crash, and learns the first one only
// after the view was made.
void refresh_webview_pid(App& app, std::uint64_t view_id, bool pane);

// Each page's memory for the monitor panel, taken from the web process that
// renders it (the engine gives pages no heap figure of their own); 0 for a
// page whose process is not known or cannot be read.
void sample_page_memory(App& app);

}  // namespace lumra::app::tabs
