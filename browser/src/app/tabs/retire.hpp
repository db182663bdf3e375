#pragma once

// Web views taken from tabs and panes are never destroyed where they are
// taken (that may be inside one of their own callbacks): they are hidden at
// once and destroyed by the loop 450 ms or more later.

#include <memory>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// Blurs the page's focused element (through open shadow roots and readable
// frames) and drops its text selection; errors are caught in the page.
extern const char* const kBlurScript;

void retire_webview(Tabs& t, std::unique_ptr<platform::WebView> view);

// Destroys, oldest first, the views retired 450 ms or more ago; keeps the
// younger ones in order.
void drain_retired(Tabs& t);

}  // namespace lumra::app::tabs
