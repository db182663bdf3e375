#pragma once

// Clearing browsing data over the App: history (the Store's list and the
// main database's table), the engine's cache and cookies of the profile's
// route, one site's data, and the automatic clean at start.

#include <string_view>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::privacy {

// "clear" with `what` "history", "cache", "cookies" or "all"; "clearHistory".
void clear_browsing_data(App& app, std::string_view what);
// "cleanNow": the kinds chosen in the settings.
void clean_now(App& app);
// "clearSite": the active tab's site.
void clear_site_data(App& app);
// "clearSite" with `host`: a site of the usage list.
void clear_site_data_of(App& app, std::string_view host);
// "cleanUsage": asks the engine what the recent sites keep; the answers
// come back as SiteUsage events, one per site.
void scan_site_usage(App& app);
// Once at start, when due.
void auto_clean_on_start(App& app);

// "clear", "clearHistory", "cleanNow", "clearSite", "cleanUsage"; false for others.
bool run_privacy_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::privacy
