#pragma once

// The process figures beside the sampling of tabs_seams.hpp: which engine
// processes the task manager lists, and the process that renders each tab.

#include <cstdint>
#include <vector>

#include "app/app.hpp"

namespace lumra::app::tabs {

// One engine process that renders no tab (network, GPU, spare web
// processes), measured when asked.
struct ServiceProcess {
  int pid = 0;
  double mb = 0;  // its private memory, MiB; 0 when it cannot be read
};

// The engine's processes (not the browser's own) that are not a tab's
// renderer, in the order the system lists them; empty without figures.
[[nodiscard]] std::vector<ServiceProcess> service_processes(App& app);

// Re-reads the process that renders a tab's (or its right pane's) web view:
// the engine starts a new one after a crash, and learns the first one only
// after the view was made.
void refresh_webview_pid(App& app, std::uint64_t view_id, bool pane);

}  // namespace lumra::app::tabs
