/*
 * Reports the profiles, the window's shape, the look flags, the memory and battery figures, and
 * the running processes. The numbers are read from records already held in the App, apart from the
 * process names, which are looked up while the process list is built. add_window_and_system runs
 * three independent groups over one object. The recommendation shares its battery test with the
 * energyLow member, so the advice and the flag agree.
 */
#include <cstdio>

#include "app/net/vpn_routes.hpp"
#include "app/tabs/binding/process_figures.hpp"
#include "app/state/value_form.hpp"
#include "app/state/view_parts.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/unload.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "settings/season.hpp"
#include "storage/profiles.hpp"

namespace lumra::app::state::parts {
namespace {

// Takes a UTF-8 prefix and not the first byte: a Cyrillic letter is two bytes, and half of one
// would be invalid text in the JSON.
std::string initial_of(std::string_view name) {
  if (name.empty()) return "?";
  return base::to_upper(base::utf8_prefix(name, 1));
}

// What an engine process that renders no tab does, so the task manager can
// name it and say why it has no end button: "ui" (this page), "pane" (a split
// view's right page), "network", "web" (a page process of no tab), "other".
// The process ids are known already; only the rest reads its program name.
std::string service_kind(App& app, int pid) {
  // A missing view, or one that reports no process id, matches nothing.
  const auto renders = [pid](const platform::WebView* view) {
    const auto own = view ? view->process_id() : std::nullopt;
    return own && *own == pid;
  };
  // The UI's own process is tested first, so if a right pane shared it the answer would still be
  // "ui".
  if (renders(app.chrome.get())) return "ui";
  // A pane matches by the id recorded on it or by the id its live view reports, so either one is
  // enough.
  for (const Tab& t : app.tabs.list)
    if (t.right_pane && (t.right_pane->webview_pid == static_cast<std::uint32_t>(pid) || renders(t.right_pane->webview.get())))
      return "pane";
  // Without a figures source the name stays empty, neither search below matches, and the answer is
  // "other".
  const std::string image = app.system.figures ? app.system.figures->process_image_name(pid) : std::string();
  if (image.find("network") != std::string::npos) return "network";
  if (image.find("webprocess") != std::string::npos) return "web";
  return "other";
}

// Lists every profile and picks out the running one in the same pass. The pointer `own` leads into
// app.profiles.list, so that list must not change before the end of the function.
void add_profiles(App& app, nlohmann::json& vm) {
  const storage::ProfileEntry* own = nullptr;
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& p : app.profiles.list) {
    if (!own && p.id == app.profile_id) own = &p;
    rows.push_back({{"id", p.id}, {"name", p.name}, {"color", p.color}, {"isDefault", p.is_default},
                    {"initial", initial_of(p.name)}, {"running", app.profiles.running.contains(p.id)}});
  }
  // A profile id with no entry in the list still gets a name and a colour, worked out from the id
  // itself.
  const std::string display = own ? own->name : storage::profile_display_name(app.profile_id);
  vm["profileId"] = app.profile_id;
  vm["guest"] = app.is_guest;
  vm["profileName"] = display;
  vm["profileColor"] = own ? own->color : storage::profile_color(app.profile_id);
  // An entry with an empty name takes its initial from the id's display name, so "?" is left for
  // when that is empty too.
  vm["profileInitial"] =
      initial_of(own && !own->name.empty() ? own->name : storage::profile_display_name(app.profile_id));
  vm["profiles"] = std::move(rows);
  vm["collapsedGroups"] = app.tabs.collapsed_groups;
}

void add_window(App& app, const BridgeState& /*bridge*/, nlohmann::json& vm) {
  const auto& s = app.store.settings;
  // The window may not exist yet; that counts as not fullscreen.
  const bool fullscreen = app.window && app.window->fullscreen();
  const auto [tabbar, toolbar, bookmarks] = tabs::chrome_metrics(s);
  // An explicit null tells the page that no panel is open. Since the page merges what it gets,
  // leaving the key out would keep the old panel showing.
  vm["panel"] = app.ui.open_panel ? nlohmann::json(*app.ui.open_panel) : nlohmann::json();
  vm["tabMenu"] = app.tabs.layout.tab_menu ? nlohmann::json(*app.tabs.layout.tab_menu) : nlohmann::json();
  vm["status"] = app.status;
  vm["maximized"] = app.win.maximized;
  vm["minimized"] = app.win.minimized;
  vm["fullscreen"] = fullscreen;
  vm["videoFullscreen"] = app.tabs.layout.page_fullscreen_tab.has_value();
  vm["chromeTabbar"] = plain_f64(tabbar);
  vm["chromeToolbar"] = plain_f64(toolbar);
  vm["chromeBookmarks"] = plain_f64(bookmarks);
  // Fullscreen takes the total to 0 while the three separate heights above keep their normal
  // values. Outside it, bars of 40, 44 and 30 would give 114.
  vm["chromeTop"] = plain_f64(fullscreen ? 0.0 : tabbar + toolbar + bookmarks);
  const Tab* tab = active_tab(app);
  vm["zoom"] = plain_f64(tab ? tab->zoom : 1.0);

  vm["particles"] = s.particles || s.snow;
  // Snow names the type only when it is the sole effect switched on. With both settings on, the
  // chosen particle type wins.
  vm["particlesType"] = !s.particles && s.snow ? std::string("snow") : s.particles_type;
  vm["winterActive"] = settings::winter_decor_active(s);
  vm["proxyReady"] = net::music_proxy_enabled(s);
  vm["proxyStatus"] = app.tabs.proxy_status;
  // Any value other than "google" or "own" is sent as "ddg", so the page only ever sees these
  // three.
  vm["searchEngine"] = s.search_engine == "google" ? "google" : s.search_engine == "own" ? "own" : "ddg";
}

// An on_ac of 0 means running on battery. The comparison is strict: with a threshold of 20, a
// charge of 20 is not low and 19 is.
bool energy_low(const App& app) {
  const auto& s = app.store.settings;
  return s.energy_saver && app.tabs.on_ac == 0 && app.tabs.battery_percent < s.energy_threshold_pct;
}

// The first matching case wins: little memory, then low battery, then many tabs, then the default.
// Each branch sets both the mode and its reason, so the two cannot drift apart.
void add_recommendation(const App& app, nlohmann::json& vm) {
  const double g = app.tabs.memory_stats.total_mb / 1024.0;
  const std::size_t t = app.tabs.list.size();
  char gb_text[32];
  std::snprintf(gb_text, sizeof gb_text, "%.0f", g);
  const std::string gb = gb_text;
  // A total of 0 is kept out of the low-memory case. 8192 MB gives 8.0 and passes as low, 16384 MB
  // gives 16.0 and does not.
  if (g > 0 && g < 8.5) {
    vm["recMode"] = "max";
    vm["recWhy"] = gb + " ГБ ОЗУ и " + std::to_string(t) + " вкладок: максимальная экономия освободит память раньше.";
  } else if (energy_low(app)) {
    vm["recMode"] = "max";
    vm["recWhy"] = "Низкий заряд батареи: агрессивный режим продлит работу.";
  } else if (t >= 40) {
    vm["recMode"] = "balanced";
    vm["recWhy"] = std::to_string(t) + " вкладок: сбалансированный режим освободит память без задержек.";
  } else {
    vm["recMode"] = "balanced";
    vm["recWhy"] = gb + " ГБ ОЗУ и " + std::to_string(t) + " вкладок: сбалансированный режим подходит лучше всего.";
  }
}

void add_memory(App& app, nlohmann::json& vm) {
  const auto& s = app.store.settings;
  const auto& m = app.tabs.memory_stats;
  // "off" replaces the stored mode while the saver is disabled, so the page needs no second flag
  // to tell.
  vm["memorySaverMode"] = s.memory_saver ? s.memory_saver_mode : std::string("off");
  vm["freezeMinutes"] = m.freeze_minutes;
  vm["discardMinutes"] = m.discard_minutes;
  vm["energyLow"] = energy_low(app);
  vm["msAutoLevel"] = m.auto_level;
  // Adds up the memory of tabs whose host is on the exceptions list, judging a split tab by its
  // main address alone.
  double excepted = 0;
  for (const auto& tab : app.tabs.list) {
    if (tabs::host_in_domain_list(s.ms_exceptions, base::host_of_url(tab.url).value_or(""))) excepted += tab.mem_mb;
  }
  vm["msExceptionsMb"] = tenths_f64(excepted);
  // Shown only while the saver is off and the tip has not been dismissed, and then for 12 or more
  // tabs or under 20 percent free memory. A free_pct of 0 does not trigger it.
  vm["msTip"] = !s.ms_tip_dismissed && !s.memory_saver &&
                (app.tabs.list.size() >= 12 || (m.free_pct > 0 && m.free_pct < 20));
  add_recommendation(app, vm);

  // The value 2 marks an unknown power source; the percentage is then sent as null so that no
  // made-up charge is shown.
  const bool power_known = app.tabs.on_ac != 2;
  vm["memTotalMb"] = whole_f64(m.total_mb);
  vm["memFreeMb"] = whole_f64(m.available_mb);
  vm["memFreePct"] = tenths_f64(m.free_pct);
  vm["batteryPct"] = power_known ? nlohmann::json(app.tabs.battery_percent) : nlohmann::json();
  vm["batteryCharging"] = app.tabs.on_ac != 0;
  vm["ram"] = tenths_f64(m.browser_mb);
  vm["cpu"] = tenths_f32(static_cast<float>(m.browser_cpu));
  vm["procs"] = m.process_count;
  nlohmann::json processes = nlohmann::json::array();
  for (const auto& p : m.services) processes.push_back({{"pid", p.pid}, {"mb", tenths_f64(p.mb)}, {"kind", service_kind(app, p.pid)}});
  vm["processes"] = std::move(processes);

  // Paused and blocked downloads count as active too, since they have not finished.
  std::uint64_t active = 0;
  for (const auto& d : app.downloads.list) {
    if (d.state == "progress" || d.state == "paused" || d.state == "blocked") ++active;
  }
  vm["downloadBubble"] = app.downloads.bubble ? nlohmann::json(*app.downloads.bubble) : nlohmann::json();
  vm["dlActive"] = active;
  vm["closedCount"] = app.tabs.closed_tabs.size();
}

}  // namespace

void add_window_and_system(App& app, const BridgeState& bridge, nlohmann::json& vm) {
  add_profiles(app, vm);
  add_window(app, bridge, vm);
  add_memory(app, vm);
}

}  // namespace lumra::app::state::parts
