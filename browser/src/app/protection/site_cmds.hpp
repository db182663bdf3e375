#pragma once

// The site commands of the UI page for the active tab's site: the safety
// summary, and the per-site switches of protection, video-site ad filtering
// and permissions.

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::protection {

void check_site(App& app);
void set_site_protection(App& app);
void set_site_youtube_rule(App& app);
// `name` "notif", "geo", "cam" or "mic"; any other does nothing.
void set_site_permission(App& app, std::string_view name, bool on);

// "checkSite", "siteProtect", "siteYoutube", "sitePerm"; false for others.
bool run_site_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::protection
