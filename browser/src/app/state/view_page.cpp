/*
 * Fills in the members that describe the current page and the services around it: security state,
 * block counts, filter rules, cleaning, QR code and network. The page is resolved once, and its
 * address then drives the bookmark mark, the per-site count and the security object. Counters come
 * from the bridge, while settings, rules and scan results come from the App. The helpers return
 * finished values or write their own keys, and add_page_members joins them into the shared object.
 */
#include <algorithm>
#include <vector>

#include "adblock/danger/danger.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "adblock/rules/rules_update.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/state/value_form.hpp"
#include "app/state/view_parts.hpp"
#include "app/tabs/video_site.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/env_config.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "platform/web_view_host.hpp"
#include "storage/data_dir.hpp"
#include "vpn/vpn_view_model.hpp"

namespace lumra::app::state::parts {
namespace {

constexpr std::size_t kTopBlocked = 5;

// The kinds of a site's data, by name, for the clean panel's list.
constexpr std::pair<std::uint8_t, const char*> kUsageKinds[] = {
    {platform::kSiteDataCookies, "cookies"},
    {platform::kSiteDataStorage, "storage"},
    {platform::kSiteDataCache, "cache"},
    {platform::kSiteDataOther, "other"},
};

// The first rule whose host matches wins, ignoring ASCII case. The pointer leads into the stored
// rules, so it must not be kept across a change to them.
const storage::SiteRule* rule_for(const App& app, const std::string& host) {
  for (const auto& r : app.store.site_rules) {
    if (base::equals_ignore_ascii_case(r.host, host)) return &r;
  }
  return nullptr;
}

// Takes the level names that security_of picks. "idle" has no line of its own and gets the final
// text, as would a new level added there without one here.
const char* level_label(std::string_view level) {
  if (level == "ok") return "Защита включена, соединение HTTPS";
  if (level == "http") return "Соединение без HTTPS";
  if (level == "off") return "Защита для этого сайта выключена";
  if (level == "warn") return "Адрес выглядит подозрительно";
  return "Внутренняя страница LUMRA";
}

// Combines the global settings, the site's own rule and the address itself into one object for the
// page's security display.
nlohmann::json security_of(App& app, const std::string& address) {
  const auto& st = app.store.settings;
  const std::string host = base::host_of_url(address).value_or("");
  // An empty address counts as internal, so a blank tab reads "idle" and not "off" for its lack of
  // a host.
  const bool internal = address.empty() || address.starts_with("lumra://") || address.starts_with("tannerwolde://");
  const storage::SiteRule* rule = host.empty() ? nullptr : rule_for(app, host);
  // The global switch wins over a site's rule, and a site without a rule counts as protected. An
  // address with no host is never protected.
  const bool is_protected = st.protection_on && !host.empty() && (rule ? rule->protection : true);
  // A rule can exist without its own permissions, in which case the defaults apply. Only the low
  // four bits matter: a value of 5 (1 + 4) means notif and cam are allowed, geo and mic are not.
  const std::uint8_t perms = rule && rule->perms ? *rule->perms : (app.tabs.cells.perm_defaults->load() & 0x0F);
  const bool https = address.starts_with("https://");
  const auto warning_text = adblock::address_warnings(address);
  const nlohmann::json warning = warning_text ? nlohmann::json(*warning_text) : nlohmann::json(nullptr);
  // The first condition that holds decides. A suspicious address shows "warn" even over HTTPS, and
  // a plain HTTP site with protection disabled shows "off", not "http".
  const char* level = internal ? "idle" : !warning.is_null() ? "warn" : !is_protected ? "off" : https ? "ok" : "http";
  // Follows its own setting and the rule's own flag, so it can be true while `protected` is false.
  const bool youtube = st.youtube_block_ads && !host.empty() && (rule ? rule->youtube : true);
  return {{"level", level},
          {"label", level_label(level)},
          {"host", host},
          {"https", https},
          {"protected", is_protected},
          {"internal", internal},
          {"warning", warning},
          {"youtube", youtube},
          {"youtubeHost", tabs::is_video_site_host(host)},
          {"perms",
           {{"notif", (perms & 1) != 0}, {"geo", (perms & 2) != 0}, {"cam", (perms & 4) != 0}, {"mic", (perms & 8) != 0}}}};
}

// Sorts only the few rows that are sent, since the full list of hosts can be long. Ties go by
// name, so hosts with equal counts keep their places from one push to the next: counts b=3, a=3,
// c=7 give c, a, b.
nlohmann::json top_blocked(const BlockCounters& c) {
  std::vector<std::pair<std::string, std::uint32_t>> all(c.hosts.begin(), c.hosts.end());
  // With fewer hosts than the limit the sort must end at the real size, or its middle iterator
  // would pass the end.
  const std::size_t keep = std::min(all.size(), kTopBlocked);
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                    [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = 0; i < keep; ++i) out.push_back({{"host", all[i].first}, {"n", all[i].second}});
  return out;
}

// Where the rules file lives, worked out without creating the data
// directory (a guest session must leave none behind).
std::filesystem::path rules_path() { return adblock::rules_file_path(storage::data_dir_path(base::process_env())); }

// The figures of the rules in force, read under their lock without a copy.
nlohmann::json rules_object(const App& app) {
  const auto& st = app.store.settings;
  // The state path is derived from the folder that holds the rules file.
  const adblock::RulesState state = adblock::load_rules_state(adblock::rules_state_path(rules_path().parent_path()));
  nlohmann::json o = {{"auto", st.adblock_rules_auto_update},
                      {"url", st.adblock_rules_url},
                      {"lastCheck", state.last_check},
                      {"lastError", app.protection.rules_status.empty() ? state.last_error : app.protection.rules_status},
                      {"path", base::to_valid_utf8(rules_path().string())}};
  // Copies out just the figures and list sizes, so the lists themselves are never duplicated for a
  // push.
  auto fill = [&o](const adblock::Rules& r) {
    o["version"] = r.version;
    o["updated"] = r.updated;
    o["hash"] = r.sha256;
    o["hosts"] = r.blocked_hosts.size();
    o["cosmetic"] = r.cosmetic.size();
  };
  // If the cell's read reports false, the same figures are taken from current_rules() instead.
  if (!adblock::current_rules_cell().read(fill)) fill(adblock::current_rules());
  return o;
}

// True as soon as one discardable tab has gone discard_minutes since its activation. A limit of 0
// turns the hint off; otherwise every tab would qualify at once.
bool suggest_discard(App& app) {
  const std::uint32_t m = app.tabs.memory_stats.discard_minutes;
  if (!app.store.settings.memory_saver || m == 0) return false;
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    // The ull suffix makes the product 64-bit, so a large minute count cannot wrap. A limit of 30
    // means 1800 seconds.
    if (tabs::is_discardable(app, i) && seconds_since(app.tabs.list[i].activated_at, app.now()) >= m * 60ull) {
      return true;
    }
  }
  return false;
}

void add_network(App& app, nlohmann::json& vm) {
  const auto& st = app.store.settings;
  const auto& v = app.net.vpn;
  vm["warpAvailable"] = net::services(app).find_warp_cli();
  vm["warpStatus"] = v.warp_status;
  // Sends the elapsed seconds and not a point in time; 0 also stands for no start time.
  vm["warpSince"] = v.warp_since ? seconds_since(*v.warp_since, app.now()) : 0;
  vm["warpBusy"] = v.warp_busy;
  vm["warpError"] = v.warp_error;
  const vpn::VpnSettings vs{st.vpn_route, st.vpn_country, st.vpn_tor_path, st.vpn_proxy_host, st.vpn_proxy_port};
  // The login is read from its protected file only while the panel shows it.
  const auto login = app.ui.open_panel == "vpn" ? net::services(app).read_proxy_credentials() : std::nullopt;
  vpn::write_vpn_keys(vpn::build_vpn_view_model(v, vs, login, app.now()), vm);
}

}  // namespace

void add_page_members(App& app, const BridgeState& bridge, nlohmann::json& vm) {
  // Address, title, loading and history state follow the selected pane, while incognito and muted
  // below are read from the tab that holds it.
  const CurrentPage page = current_page(app);
  const Tab* tab = active_tab(app);
  vm["pane"] = tabs::pane_selected(app.tabs) ? 1 : 0;
  vm["url"] = page.url;
  vm["title"] = page.title;
  vm["canBack"] = page.can_back;
  vm["canForward"] = page.can_forward;
  vm["loading"] = page.loading;
  const auto& marks = app.store.bookmarks;
  // Addresses must match exactly. The `exists` test keeps a bookmark with an empty address from
  // matching when there is no tab.
  vm["bookmarked"] = page.exists && std::any_of(marks.begin(), marks.end(), [&](const auto& b) { return b.url == page.url; });
  vm["incognito"] = tab && tab->is_private;
  vm["muted"] = tab && tab->muted;
  vm["blocked"] = bridge.blocked.total;
  // An address without a host looks up the empty string, and a host with no entry reports 0.
  const std::string host = base::host_of_url(page.url).value_or("");
  auto site = bridge.blocked.sites.find(host);
  vm["siteBlocked"] = site == bridge.blocked.sites.end() ? 0u : site->second;
  vm["topBlocked"] = top_blocked(bridge.blocked);
  vm["security"] = security_of(app, page.url);

  vm["ytBlocked"] = bridge.blocked.yt;
  vm["adblockBusy"] = app.protection.rules_updating;
  vm["adblockReport"] = app.protection.filter_report;
  vm["adblockRules"] = rules_object(app);

  vm["lastFreed"] = tenths_f64(app.tabs.memory_stats.freed_mb);
  vm["suggestDiscard"] = suggest_discard(app);
  vm["cleanSize"] = app.protection.webview_data_size;
  vm["cleanScanning"] = app.protection.webview_size_busy;
  nlohmann::json usage = nlohmann::json::array();
  for (const auto& row : app.protection.site_usage) {
    nlohmann::json kinds = nlohmann::json::array();
    // row.kinds is a bit mask, so one site can list several kinds; a bit missing from the table is
    // left out.
    for (const auto& [bit, name] : kUsageKinds)
      if (row.kinds & bit) kinds.push_back(name);
    usage.push_back({{"host", row.host}, {"bytes", row.bytes}, {"kinds", std::move(kinds)}});
  }
  vm["usage"] = std::move(usage);
  vm["usageScanning"] = app.protection.site_usage_scanning;
  vm["lastClean"] = app.store.last_clean;
  // The pair holds the address and its drawing together, so both members are filled or both are
  // empty.
  vm["qrUrl"] = app.tabs.page_qr ? app.tabs.page_qr->first : std::string();
  vm["qrSvg"] = app.tabs.page_qr ? app.tabs.page_qr->second : std::string();
  vm["workspaceActive"] = app.store.workspace_active.value_or(0);
  add_network(app, vm);
}

}  // namespace lumra::app::state::parts
