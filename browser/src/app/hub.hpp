#pragma once

// The one place where results from web-view callbacks and worker threads
// change the application state. The loop calls it on the main thread for
// every AppEvent but QuitRequested, one at a time.

#include "app/app.hpp"

namespace lumra::app {

void handle_app_event(App& app, AppEvent event);

// The arms for web views and the UI page (variants 0-6, 8-10, 13, 14, 27,
// 33-36); false for a worker result.
bool apply_view_event(App& app, AppEvent& event);
// The arms for worker results (variants 7, 11, 12, 16-26, 28-32); false for
// any other variant.
bool apply_worker_result(App& app, AppEvent& event);

}  // namespace lumra::app
