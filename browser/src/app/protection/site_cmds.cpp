/*
 * Carries out the site commands for the active tab. The three switches follow one path: find the
 * host, change its rule in the store, save the store, bring open pages in line, then set the
 * status and sync the UI. The rule has to change first, because the later steps read the store.
 * How pages are brought in line differs: new scripts and switches for protection, recreated tabs
 * for YouTube, a published map for permissions.
 */
#include "app/protection/site_cmds.hpp"

#include "adblock/rules/rules.hpp"
#include "adblock/site_rules/site_rules.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/profile/profile_store.hpp"
#include "app/protection/site_protection.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/url.hpp"

namespace lumra::app::protection {
namespace {

// The active tab's host, or the status that says there is none.
std::optional<std::string> active_host(App& app, std::string_view missing) {
  // Without a tab the status stays as it was; with a tab but no host, `missing` is shown and
  // synced here, so callers can simply return.
  const Tab* tab = tabs::active_tab(app.tabs);
  if (!tab) return std::nullopt;
  auto host = base::host_of_url(tab->url);
  if (!host || host->empty()) {
    app.status = std::string(missing);
    chrome::sync_chrome_ui(app);
    return std::nullopt;
  }
  return host;
}

}  // namespace

void check_site(App& app) {
  const Tab* tab = tabs::active_tab(app.tabs);
  if (!tab) return;
  // Stays 0 for an address without a host or a host without a counter, so such pages still get a
  // summary.
  std::uint32_t blocked = 0;
  if (auto host = base::host_of_url(tab->url)) {
    if (auto it = app.bridge.blocked.sites.find(*host); it != app.bridge.blocked.sites.end()) blocked = it->second;
  }
  app.status = adblock::site_check_status(
      tab->url, {.protection_on = app.store.settings.protection_on, .rules = &app.store.site_rules, .blocked = blocked});
  chrome::sync_chrome_ui(app);
}

void set_site_protection(App& app) {
  const auto host = active_host(app, "У этой страницы нет сайта для правила.");
  if (!host) return;
  // The result is the state before the toggle, which is why the message below says "off" when
  // `was` is true.
  const bool was = adblock::toggle_site_protection(app.store.site_rules, *host, app.store.settings.protection_on);
  profile_store::save_store(app.store);
  // Open pages switch now; their next documents carry the switch from the start.
  renew_page_scripts(app);
  std::vector<std::uint64_t> views;
  // Ids are collected, not pointers: push_site_protection looks each tab up again and skips one
  // that is gone.
  for (const Tab& tab : app.tabs.list) views.push_back(tab.id);
  for (std::uint64_t id : views) push_site_protection(app, id);
  app.status = (was ? "Защита выключена для " : "Защита включена для ") + *host + ".";
  chrome::sync_chrome_ui(app);
}

void set_site_youtube_rule(App& app) {
  const auto host = active_host(app, "У этой страницы нет сайта для правила.");
  if (!host) return;
  // Tested before the toggle, so a command on another site leaves no rule behind.
  if (!adblock::is_youtube_host(*host)) {
    app.status = "Правило YouTube действует только на " + std::string(adblock::kVideoSiteDomain) + " и " +
                 std::string(adblock::kVideoSiteNoCookieDomain) + ".";
    chrome::sync_chrome_ui(app);
    return;
  }
  const bool was = adblock::toggle_site_youtube(app.store.site_rules, *host, app.store.settings.youtube_block_ads);
  profile_store::save_store(app.store);
  // The filtering is part of the page script a view gets at creation.
  rebuild_inject_scripts(app);
  tabs::recreate_site_tabs(app, *host);
  app.status = (was ? "Реклама YouTube отключена для " : "Реклама YouTube включена для ") + *host + ".";
  chrome::sync_chrome_ui(app);
}

void set_site_permission(App& app, std::string_view name, bool on) {
  const auto bit = adblock::permission_bit(name);
  // An unknown name ends here, before active_host could change the status.
  if (!bit) return;
  const auto host = active_host(app, "У этой страницы нет сайта для разрешений.");
  if (!host) return;
  adblock::set_site_permission(app.store.site_rules, *host, *bit, on, app.tabs.cells.perm_defaults->load());
  profile_store::save_store(app.store);
  // The engine asks at each request; the views answer from this map, so
  // every open page of the site follows at once.
  publish_site_perms(app, app.store.site_rules);
  app.status = std::string(adblock::permission_label(*bit)) + " для " + *host + ": " + (on ? "разрешено" : "запрещено");
  chrome::sync_chrome_ui(app);
}

bool run_site_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "checkSite") {
    check_site(app);
  } else if (c.name == "siteProtect") {
    set_site_protection(app);
  } else if (c.name == "siteYoutube") {
    set_site_youtube_rule(app);
  } else if (c.name == "sitePerm") {
    // A missing "on" counts as false, so an incomplete command denies the permission and does not
    // grant it.
    set_site_permission(app, c.text("name").value_or(""), c.flag("on").value_or(false));
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::protection
