/*
 * Drives the App's tab list: opens, switches, lays out, freezes, discards, saves and restores
 * tabs, and samples memory and power figures. new_tab_full creates a hidden view, appends the
 * record and hands over to activate_tab or relayout; relayout places the active tab's view and the
 * chrome, while the view just left waits in pending_hides. Tabs are named by index or by view id,
 * and an index holds only until the list changes. save_session keeps the session file and its copy
 * in the store in step.
 */
#include "app/tabs_seams.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "adblock/page_script/page_script.hpp"
#include "adblock/page_script/page_switches.hpp"
#include "app/chrome_seams.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "storage/session_file.hpp"

namespace lumra::app::tabs {
namespace {

// The area below the chrome bars. In a window shorter than the bars the height stops at 0 instead
// of going negative.
platform::Rect content_bounds(const App& app) {
  const platform::Size size = app.window->client_size();
  return {0, kChromeBarsHeight, size.w, std::max(0.0, size.h - kChromeBarsHeight)};
}

// The web view's callbacks post events; they never touch the App.
platform::WebViewEvents tab_events(App& app, std::shared_ptr<std::uint64_t> id, bool music, bool is_private) {
  // The callbacks are built before the view exists, so they share a cell for its id. new_tab_full
  // fills the cell right after creation; an event posted earlier carries 0.
  platform::WebViewEvents ev;
  EventProxy proxy = app.proxy;
  ev.on_load = [proxy, id](platform::LoadStage stage, const std::string& url) {
    (void)send_app_event(proxy, PageLoad{url, *id, stage == platform::LoadStage::finished, false});
  };
  ev.on_title = [proxy, id](const std::string& title) { (void)send_app_event(proxy, TitleChanged{title, *id, false}); };
  Sender<AppEvent> pages = app.page_sender;
  ev.on_page_message = [pages, id](const platform::PageMessage& m) { (void)pages.send(PageIpc{m.text, *id, false}); };
  ev.on_new_window = [proxy, music, is_private](const std::string& url) {
    // The trimmed copy serves the test only; the event carries the address as it came. A popup
    // takes over the music and private flags of its opener.
    const auto trimmed = base::trim(url);
    if (trimmed.empty() || base::equals_ignore_ascii_case(trimmed, "about:blank")) return;
    (void)send_app_event(proxy, OpenPopup{url, music, is_private});
  };
  ev.on_process_failed = [proxy, id](platform::ProcessFailure failure) {
    // The engine's kinds: 1 is a render process that exited, the reload case.
    // Every failure the engine reports is its render process going away:
    // the engine's kind 1, which the hub answers with a reload.
    (void)failure;
    const std::uint32_t kind = 1;
    (void)send_app_event(proxy, WebviewCrashed{*id, kind, false});
  };
  return ev;
}

std::vector<storage::SessionTab> session_tabs(const App& app) {
  std::vector<storage::SessionTab> out;
  for (const Tab& tab : app.tabs.list) {
    // Private tabs are left out, so neither the session file nor the store's copy mentions them.
    if (tab.is_private) continue;
    storage::SessionTab s;
    s.url = tab.url;
    s.title = tab.title;
    s.pinned = tab.pinned;
    s.group = tab.group;
    s.nav_history = tab.nav.entries;
    s.nav_pos = tab.nav.pos;
    if (tab.pane) {
      s.split_url = tab.pane->url;
      s.split_title = tab.pane->title;
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

// Returns the new tab's index, or none when the engine cannot create the view; the list is then
// unchanged. Without an address the tab opens the new tab page. The session is saved after each
// successful opening.
std::optional<std::size_t> new_tab_full(App& app, std::optional<std::string> url, bool activate, bool music,
                                        bool pinned, bool is_private) {
  (void)pinned;  // the core always opens unpinned tabs
  Tab tab;
  // The counter moves on even when creation fails below, so an id is not handed out twice.
  tab.id = app.tabs.next_tab_id++;
  tab.url = url.value_or(kNewTabPage);
  tab.internal = tab.url.starts_with("lumra://");
  tab.is_private = is_private;
  tab.music = music;
  tab.loading = true;
  tab.last_activated = app.now();

  auto id = std::make_shared<std::uint64_t>(0);
  platform::WebViewOptions options;
  options.route = app.web_route;
  options.incognito = is_private;
  options.url = tab.url;
  options.bounds = content_bounds(app);
  options.hidden = true;
  // Each bundle has a part for the page's own world and one for the isolated world; an empty part
  // is not registered.
  const auto& bundle = is_private ? app.protection.inject_script_private : app.protection.inject_script;
  if (!bundle.page_world.empty()) options.scripts.push_back({bundle.page_world, platform::ScriptWorld::page, true});
  if (!bundle.isolated_world.empty()) {
    options.scripts.push_back({bundle.isolated_world, platform::ScriptWorld::isolated, true});
  }
  auto view = app.window->views().create_view(options, tab_events(app, id, music, is_private));
  if (!view) {
    log_error("вкладка не создана: " + view.error().text);
    return std::nullopt;
  }
  *id = (*view)->id();
  tab.view_id = *id;
  tab.view = std::move(*view);
  app.tabs.list.push_back(std::move(tab));
  const std::size_t index = app.tabs.list.size() - 1;
  // The very first tab is activated even if the caller asked for a background tab, so a list of
  // one has its view shown.
  if (activate || app.tabs.list.size() == 1) {
    activate_tab(app, index);
  } else {
    relayout(app);
  }
  save_session(app);
  return index;
}

// Switches to the tab at index: queues the old view for hiding, then lays out, focuses and syncs
// the UI page. A bad index changes nothing, and activating the current tab queues no hide.
void activate_tab(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  const std::size_t before = app.tabs.active;
  if (before != index && before < app.tabs.list.size()) {
    const std::uint64_t old = app.tabs.list[before].view_id;
    auto& hides = app.tabs.pending_hides;
    // One entry per view: a second switch away keeps the time of the first entry.
    if (std::none_of(hides.begin(), hides.end(), [&](const PendingHide& h) { return h.view_id == old; })) {
      hides.push_back({old, app.now()});
    }
  }
  // Set before relayout, which reads it to choose the view to show.
  app.tabs.active = index;
  Tab& tab = app.tabs.list[index];
  tab.last_activated = app.now();
  app.ui.open_panel.reset();
  relayout(app);
  // Focus follows relayout, which has made the view visible by now unless the window is minimised.
  if (tab.view) tab.view->focus();
  chrome::sync_chrome_ui(app);
}

// Places the active tab's view and the chrome view from the window size, the open panel and the
// popups. It works in two modes: with nothing open the chrome shrinks to the bars and the page
// goes on top, otherwise the chrome grows over the window and is raised last. It changes neither
// the list nor the active index, so callers may hold a tab reference across it.
void relayout(App& app) {
  if (!app.window) return;
  const platform::Size size = app.window->client_size();
  const double width = std::max(1.0, size.w);
  app.win.chrome_height = kChromeBarsHeight;
  // With a panel, dialog or popup of the UI page open, its view covers the
  // window above the page, clipped to the bars and the popups so the page
  // stays visible and clickable around them. A dialog that has not reported
  // its rectangle yet gets the whole window.
  const bool raised = app.ui.open_panel.has_value() || !app.ui.overlays.empty();
  // Null for an empty list or a stale index; the chrome is laid out all the same.
  Tab* tab = app.tabs.active < app.tabs.list.size() ? &app.tabs.list[app.tabs.active] : nullptr;
  if (tab && tab->view) {
    tab->view->set_bounds(content_bounds(app));
    tab->view->set_visible(!app.win.minimized);
    if (!raised) tab->view->raise_to_top();
  }
  if (!app.chrome) return;
  if (!raised) {
    // Drops the clip of an earlier popup before the view shrinks back to the bars.
    app.chrome->set_clip_region(std::nullopt);
    app.chrome->set_bounds({0, 0, width, kChromeBarsHeight});
    return;
  }
  app.chrome->set_bounds({0, 0, width, std::max(kChromeBarsHeight, size.h)});
  if (app.ui.overlays.empty()) {
    app.chrome->set_clip_region(std::nullopt);
  } else {
    // The bars always come first, so they stay visible and clickable: two popups give three
    // rectangles.
    std::vector<platform::Rect> clip{{0, 0, width, kChromeBarsHeight}};
    for (const auto& [name, rect] : app.ui.overlays) clip.push_back(rect);
    app.chrome->set_clip_region(std::move(clip));
  }
  app.chrome->raise_to_top();
}

// Saves the session, then destroys each live, pane and retired view at once. The tab records stay
// in the list without views, and the pending hides go because the views they name are gone.
void close_all_webviews(App& app) {
  save_session(app);
  for (Tab& tab : app.tabs.list) {
    tab.view.reset();
    if (tab.pane) tab.pane->view.reset();
  }
  app.tabs.retired.clear();
  app.tabs.pending_hides.clear();
}

void save_session(App& app) {
  auto tabs = session_tabs(app);
  // Clamps the index to the last saved tab; the empty case is separate because size() - 1 would
  // wrap round.
  const std::uint64_t active = std::min<std::uint64_t>(app.tabs.active, tabs.empty() ? 0 : tabs.size() - 1);
  storage::save_session_file(app.profile_id, tabs, active);
  // The move empties the local list, so it has to follow the file write that reads it.
  app.store.session = std::move(tabs);
  app.store.session_active = active;
}

bool restore_session_at_start(App& app) {
  if (!app.store.settings.restore_session || app.store.session.empty()) return false;
  // Copies are needed: each new_tab_full below saves the session and so overwrites the store's
  // list and active index while this loop runs.
  const auto saved = app.store.session;
  const std::uint64_t active = app.store.session_active;
  for (const auto& s : saved) (void)new_tab_full(app, s.url, false, false, false, false);
  if (app.tabs.list.empty()) return false;
  // Tabs that failed to open make the list shorter than the saved one, so the old index is clamped
  // to the last tab.
  activate_tab(app, std::min<std::size_t>(active, app.tabs.list.size() - 1));
  return true;
}

void report_crash_recovery(App& app, std::size_t restorable) {
  log_warn("прошлый запуск завершился аварийно, вкладок в сохранённой сессии: " + std::to_string(restorable));
  // The panel is set before relayout, which then raises the chrome over the page.
  app.ui.open_panel = "recovered";
  app.status = restorable > 0 ? "Прошлый запуск завершился аварийно. Можно восстановить вкладок: " +
                                    std::to_string(restorable) + "."
                              : "Прошлый запуск завершился аварийно. Вкладок для восстановления не было.";
  relayout(app);
  chrome::sync_chrome_ui(app);
}

void apply_window_mode(App& app) {
  // Any value other than these two leaves the window as it is.
  const std::string& mode = app.store.settings.window_mode;
  if (mode == "maximized") app.window->maximize();
  if (mode == "fullscreen") app.window->set_fullscreen(true);
}

void on_window_minimized(App& app, bool minimized) {
  // A repeated report is ignored, so minimized_at keeps the moment the window first went down.
  if (minimized == app.win.minimized) return;
  app.win.minimized = minimized;
  app.win.minimize_done = false;
  app.win.minimize_probed = false;
  if (minimized) {
    app.win.minimized_at = app.now();
    // Hides the view of each tab, not just the active one, since a view still waiting in
    // pending_hides may be visible too.
    for (Tab& tab : app.tabs.list)
      if (tab.view) tab.view->set_visible(false);
    return;
  }
  app.win.minimized_at.reset();
  // Only the active tab comes back and is resumed; the others stay hidden until they are
  // activated.
  if (app.tabs.active < app.tabs.list.size()) {
    Tab& tab = app.tabs.list[app.tabs.active];
    if (tab.view) {
      tab.view->set_visible(true);
      (void)tab.view->resume();
    }
  }
  relayout(app);
}

void sync_maximized_flag(App& app) { app.win.maximized = app.window->maximized(); }

void show_close_dialog(App& app) {
  app.ui.open_panel = "close";
  relayout(app);
  chrome::sync_chrome_ui(app);
}

// Sends the protection and gesture switches to one live page. The general setting and the site
// rules for the tab's host decide together; an address without a host is looked up as an empty
// one. An unknown id or a sleeping tab is skipped.
void push_site_protection(App& app, std::uint64_t view_id) {
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->view) return;
  const auto& st = app.store.settings;
  const bool on = adblock::site_protection(base::host_of_url(tab->url).value_or(""), st.protection_on, app.store.site_rules);
  adblock::push_page_switches(*tab->view, on, st.mouse_gestures);
}

void probe_tab_state(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  Tab& tab = app.tabs.list[index];
  // Stamped when the probe is sent, not when it answers; is_discardable counts its 120 s from
  // here.
  tab.last_probe = app.now();
  if (tab.view) tab.view->run_script(kProbeScript, platform::ScriptWorld::isolated);
}

void show_page_toast(App& app, std::uint64_t view_id, const std::string& text) {
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->view) return;
  // The script reuses one element by its id and restarts the 3.5 s timer, so a second toast
  // replaces the text of the first. The message is passed as an escaped argument and set through
  // textContent, so markup in it shows as plain text.
  const std::string script =
      "(function(t){var d=document.getElementById('__lumra_toast');if(!d){d=document.createElement('div');"
      "d.id='__lumra_toast';d.style.cssText='position:fixed;right:16px;bottom:16px;z-index:2147483647;"
      "padding:10px 14px;border-radius:10px;background:rgba(20,20,24,.92);color:#fff;font:13px system-ui';"
      "(document.body||document.documentElement).appendChild(d);}d.textContent=t;clearTimeout(window.__lumraToastT);"
      "window.__lumraToastT=setTimeout(function(){d.remove();},3500);})(" +
      json::escape(text) + ");";
  tab->view->run_script(script, platform::ScriptWorld::isolated);
}

void recreate_youtube_tabs(App& /*app*/) {
  // Video-site tabs are re-created by the tabs feature once filter rules reach pages.
}

void capture_full_page(App& /*app*/, std::uint64_t /*view_id*/, double /*width*/, double /*height*/) {
  // Saving the picture comes with the screenshot feature (the engine's snapshot call).
}

bool is_music_site(const std::string& url) {
  static const char* hosts[] = {"music.youtube.com", "open.spotify.com", "soundcloud.com", "deezer.com",
                                "music.apple.com", "tidal.com", "music.yandex.ru", "music.yandex.com",
                                "zvuk.com", "bandcamp.com", "music.amazon.com"};
  auto start = url.find("://");
  if (start == std::string::npos) return false;
  std::string host = url.substr(start + 3);
  host = host.substr(0, host.find_first_of("/:?#"));
  host = base::to_ascii_lower(host);
  if (host.starts_with("www.")) host.erase(0, 4);
  for (const char* h : hosts) {
    const std::string m = h;
    // The added dot lets "artist.bandcamp.com" match "bandcamp.com" but not "notbandcamp.com".
    if (host == m || (host.size() > m.size() && host.ends_with("." + m))) return true;
  }
  return false;
}

void sample_process_metrics(App& app) {
  auto& stats = app.tabs.memory_stats;
  stats.sampled = app.now();
  auto* figures = app.system.figures.get();
  if (!figures) {
    // Fallback from Linux's own process file: its second number is the resident size, counted here
    // as pages of 4096 bytes, so 25600 pages give 100 MB. web_mb keeps its old value on this path.
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    if (statm >> pages >> resident) stats.browser_mb = resident * 4096.0 / 1048576.0;
    return;
  }
  // Our own process and every engine process below it.
  double own = 0, web = 0;
  const auto tree = figures->process_tree();
  // Entry 0 is taken as our own process, so process_tree has to list it first. With 300 MB there
  // and 200 and 100 MB below, browser_mb becomes 600 and web_mb 300.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const double mb = static_cast<double>(figures->process_usage(tree[i]).private_bytes) / 1048576.0;
    (i == 0 ? own : web) += mb;
  }
  stats.browser_mb = own + web;
  stats.web_mb = web;
}

void sample_system_status(App& app) {
  auto& stats = app.tabs.memory_stats;
  auto* figures = app.system.figures.get();
  if (!figures) {
    // Linux reports these values in kB: 16384000 total and 4096000 available give 16000 MB, 4000
    // MB and 25 %.
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    double total_kb = 0, avail_kb = 0;
    while (std::getline(meminfo, line)) {
      std::istringstream in(line);
      std::string key;
      double value = 0;
      in >> key >> value;
      if (key == "MemTotal:") total_kb = value;
      if (key == "MemAvailable:") avail_kb = value;
    }
    stats.total_mb = total_kb / 1024.0;
    stats.available_mb = avail_kb / 1024.0;
    // An unreadable file leaves the total at 0; the test avoids dividing by it.
    stats.free_pct = total_kb > 0 ? avail_kb / total_kb * 100.0 : 0;
    app.tabs.on_ac = 2;
    return;
  }
  const auto memory = figures->memory();
  stats.total_mb = memory ? static_cast<double>(memory->total_bytes) / 1048576.0 : 0;
  stats.available_mb = memory ? static_cast<double>(memory->available_bytes) / 1048576.0 : 0;
  stats.free_pct = stats.total_mb > 0 ? stats.available_mb / stats.total_mb * 100.0 : 0;
  const auto power = figures->power();
  app.tabs.on_ac = static_cast<std::uint8_t>(power.source);
  app.tabs.battery_percent = power.battery_percent.value_or(0);
  // Has to follow the assignment from power.source: without a battery figure it is replaced by 2,
  // the value the fallback above uses.
  if (!power.battery_percent) app.tabs.on_ac = 2;
}

// The first match wins: loading, then sound, then a running download started by this tab. A bad
// index gives an empty answer, like a tab with no reason, so callers check the index themselves.
std::string keep_awake_reason(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return {};
  const Tab& tab = app.tabs.list[index];
  if (tab.loading) return "загружается";
  if (tab.view && tab.view->playing_audio()) return "играет звук";
  for (const DlEntry& d : app.downloads.list)
    if (d.tab == tab.view_id && d.state == "progress") return "идёт загрузка";
  return {};
}

bool is_discardable(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return false;
  const Tab& tab = app.tabs.list[index];
  if (!tab.view || tab.url.empty() || tab.url == kNewTabPage) return false;
  if (!keep_awake_reason(app, index).empty()) return false;
  const bool probed = tab.last_probe && app.now() - *tab.last_probe < std::chrono::seconds(120);
  // Even a tab with no reason to stay needs evidence: it is frozen, or it was probed within the
  // last 120 s.
  return tab.frozen || probed;
}

// Asks the engine to suspend the tab's view. Success sets only freeze_pending, not frozen; if the
// engine refuses, the result is false but the low memory target stays.
bool freeze_tab(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return false;
  Tab& tab = app.tabs.list[index];
  if (!tab.view) return false;
  (void)tab.view->set_memory_target(platform::MemoryTarget::low);
  if (!tab.view->suspend()) return false;
  tab.freeze_pending = true;
  return true;
}

// Takes the view away without asking keep_awake_reason, so the caller does that check first. The
// active tab and a sleeping tab are refused.
bool discard_tab(App& app, std::size_t index) {
  if (index >= app.tabs.list.size() || index == app.tabs.active) return false;
  Tab& tab = app.tabs.list[index];
  if (!tab.view) return false;
  tab.view->set_visible(false);
  // The view is hidden but still alive: retired now owns it, along with the time it was taken. The
  // moved-from pointer is null, which marks the tab as sleeping for the checks on tab.view.
  app.tabs.retired.push_back({std::move(tab.view), app.now()});
  tab.frozen = false;
  tab.freeze_pending = false;
  return true;
}

// Hides the view and lowers its memory target but keeps it alive. The active tab is not excluded
// here, so callers must choose the index with care.
void hide_tab_view(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  Tab& tab = app.tabs.list[index];
  if (!tab.view) return;
  tab.view->set_visible(false);
  (void)tab.view->set_memory_target(platform::MemoryTarget::low);
}

}  // namespace lumra::app::tabs
