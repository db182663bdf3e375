/*
 * Takes command messages from the UI page and offers each one to the overlay, settings, bookmark
 * and tab handlers in turn, stopping at the first that accepts it. What remains is read as plain
 * JSON and matched on its cmd member, for readiness, panels, updates, downloads and simple tab
 * actions. The handlers share the App's tabs, layout and open panel, and change them before the
 * relayout and UI sync. Messages from web pages go to the router instead, and the small helpers at
 * the end run scripts in the UI page.
 */
#include "app/chrome_seams.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/bookmark_cmds/binding/app_bookmark_host.hpp"
#include "app/chrome/binding/app_chrome_env.hpp"
#include "app/chrome/command.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/feature_seams.hpp"
#include "app/overlay_commands.hpp"
#include "app/router/page_router.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/state/ui_push.hpp"
#include "app/tabs_seams.hpp"
#include "app/update_check.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace lumra::app::chrome {
namespace {

// A missing member and one of another type both give empty text, so callers cannot tell them apart
// from an empty string.
std::string text_member(const nlohmann::json& m, const char* name) {
  auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The JSON library stores a parsed non-negative integer as unsigned, so 3 is accepted while -1,
// 2.0 and "3" give no index.
std::optional<std::size_t> index_member(const nlohmann::json& m) {
  auto it = m.find("index");
  if (it == m.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

// The pointer goes into the tab list, so it must not be kept across a call that adds or removes
// tabs.
Tab* active_tab(App& app) {
  return app.tabs.active < app.tabs.list.size() ? &app.tabs.list[app.tabs.active] : nullptr;
}

// Typed text: an address when it looks like one, else nothing (search is
// the search feature's).
std::optional<std::string> address_of(std::string_view typed) {
  const auto t = base::trim(typed);
  if (t.empty()) return std::nullopt;
  if (t.starts_with("http://") || t.starts_with("https://") || t.starts_with("lumra://") || t.starts_with("file://")) {
    return std::string(t);
  }
  // For example, "a.b" gets the https prefix, while "a b.c" has a space and "word" has no dot, so
  // both give nothing.
  if (t.find(' ') == std::string_view::npos && t.find('.') != std::string_view::npos) return "https://" + std::string(t);
  return std::nullopt;
}

// {"cmd": "download", "id": n, "action": text}; "clear_done" needs no id.
void download_command(App& app, const nlohmann::json& m) {
  auto id = m.find("id");
  const std::uint64_t n = id != m.end() && id->is_number_unsigned() ? id->get<std::uint64_t>() : 0;
  download_ui::download_command(app, n, text_member(m, "action"));
}

void close_tab(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  app.tabs.list.erase(app.tabs.list.begin() + static_cast<std::ptrdiff_t>(index));
  // The last tab is replaced by a new one, and the return skips the index arithmetic below, which
  // needs a list that is not empty.
  if (app.tabs.list.empty()) {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
    return;
  }
  // With 4 tabs and index 2 active, closing 0 moves the active index to 1, which is the same tab
  // as before. Closing the active last tab at 3 leaves 3 tabs, so the index becomes 2, its left
  // neighbour. Closing an active tab at 1 changes nothing here, and the tab to its right takes
  // over the position.
  if (app.tabs.active >= app.tabs.list.size() || app.tabs.active > index) {
    app.tabs.active = app.tabs.active > 0 ? app.tabs.active - 1 : 0;
  }
  tabs::activate_tab(app, std::min(app.tabs.active, app.tabs.list.size() - 1));
  tabs::save_session(app);
}

// A panel opened by name, closed by its own name again or by no name; the
// panels' own start-up work comes with their features.
void open_panel(App& app, const std::string& name) {
  close_strip_menus(app);
  std::optional<std::string> next;
  if (!name.empty() && app.ui.open_panel != name) next = name;
  // The recovered panel's own name closes it and another name replaces it, so the kept crash tabs
  // are dropped in both cases. The test needs the old panel name and therefore comes before the
  // assignment.
  if (app.ui.open_panel == "recovered" && next != "recovered") {
    app.crash_tabs.clear();
    app.crash_tabs_active = 0;
  }
  app.ui.open_panel = std::move(next);
  tabs::relayout(app);
  sync_chrome_ui(app);
}

}  // namespace

void handle_chrome_command(App& app, const std::string& text) {
  // Text that the row table cannot parse skips these three owners but may still match a cmd
  // further down.
  if (auto c = parse_chrome_command(text)) if (run_overlay_command(app, *c)) return;
  if (auto command = parse_chrome_command(text)) {
    if (settings_cmds::run_settings_command(app, *command)) return;
    if (bookmark_cmds::run_bookmark_command(app, *command)) return;
  }
  // Every tab and page row runs through the dispatcher over the tabs module.
  if (chrome::run_chrome_command(app, app.tabs, text)) return;
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) return;
  const nlohmann::json& m = *parsed;
  const std::string cmd = text_member(m, "cmd");
  if (cmd == "ready") {
    // A page that reports ready again, as after a reload, is logged only the first time but is
    // served each time.
    if (!app.ui.ready) log_info("UI-страница готова");
    app.ui.ready = true;
    // render exists now: whatever was sent before may not have arrived.
    state::ui_page_ready(app, app.bridge);
  } else if (cmd == "quit") {
    (void)send_app_event(app.proxy, QuitRequested{});
  } else if (cmd == "panel") {
    open_panel(app, text_member(m, "name"));
  } else if (cmd == "closePanel") {
    // The panel name and its rectangle are both cleared before the relayout, so it works from the
    // closed state.
    app.ui.open_panel.reset();
    app.tabs.layout.panel_rect.reset();
    tabs::relayout(app);
    sync_chrome_ui(app);
  } else if (cmd == "checkUpdate") {
    update::check_update_command(app);
  } else if (cmd == "openUpdate") {
    update::open_update_command(app);
  } else if (cmd == "newTab") {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  } else if (cmd == "activate") {
    // These two commands address a tab by its position in the list, unlike the dispatcher's rows,
    // which use ids.
    if (auto i = index_member(m)) tabs::activate_tab(app, *i);
  } else if (cmd == "closeTab") {
    if (auto i = index_member(m)) close_tab(app, *i);
  } else if (cmd == "navigate") {
    // The address bar sends what was typed as "text".
    auto url = address_of(m.contains("text") ? text_member(m, "text") : text_member(m, "url"));
    Tab* tab = active_tab(app);
    if (!url) return;
    // An unloaded tab has no web view to navigate, so the address opens in a new tab and the old
    // tab keeps its own.
    if (!tab || !tab->webview) {
      (void)tabs::new_tab_full(app, *url, true, false, false, false);
      return;
    }
    // The address and the loading mark are set by hand so that the sync below shows them without
    // waiting for the page.
    tab->url = *url;
    tab->loading = true;
    tab->webview->navigate(*url);
    sync_chrome_ui(app);
  } else if (cmd == "download") {
    download_command(app, m);
  } else if (cmd == "dlFolder") {
    download_ui::open_folder_command(app);
  } else if (cmd == "back" || cmd == "forward" || cmd == "reload") {
    Tab* tab = active_tab(app);
    if (!tab || !tab->webview) return;
    if (cmd == "back") tab->webview->go_back();
    if (cmd == "forward") tab->webview->go_forward();
    if (cmd == "reload") tab->webview->reload();
  }
}

namespace {

// The owners of page-message kinds that exist so far.
const router::RouterHooks& page_hooks() {
  // The hooks are built on the first call and live until the program ends, so the returned
  // reference stays valid.
  static const router::RouterHooks hooks = [] {
    router::RouterHooks h;
    h.gm = [](App& app, std::uint64_t view_id, const nlohmann::json& message) {
      scripts::gm_dispatch(app, view_id, json::dump(message));
    };
    return h;
  }();
  return hooks;
}

}  // namespace

void page_ipc_dispatch(App& app, std::uint64_t view_id, bool pane, const std::string& text,
                       const std::string& sender_url) {
  // Internal or not is decided here, from the address of the document that
  // sent this very message.
  router::page_ipc_dispatch(app, app.bridge, page_hooks(), {view_id, pane, router::is_internal_address(sender_url)},
                            text);
}

void sync_chrome_ui(App& app) { state::sync_chrome_ui(app, app.bridge); }

void push_state_throttled(App& app, bool force) { state::push_state_throttled(app, app.bridge, force); }

void hide_context_menu(App& app) {
  app.ui.context_menu_shown = false;
  // The && test makes the script do nothing while the page has not defined the function.
  run_ui_script(app, "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();");
  tabs::relayout(app);
}

void open_context_menu_js(App& app, const ShowContextMenu& r) {
  nlohmann::json menu = {{"x", r.x},         {"y", r.y},           {"kind", r.kind},     {"editable", r.editable},
                         {"link", r.link},   {"src", r.source},    {"selection", r.selection},
                         {"page", r.page}};
  app.ui.context_menu_shown = true;
  // Dumping the menu as JSON escapes quotes and line breaks in a selection or link, which would
  // otherwise end the literal and break the script.
  run_ui_script(app, "window.__lumraCtxOpen && window.__lumraCtxOpen(" + json::dump(menu) + ");");
}

void installed_scripts_json(App& app) {
  // The installed-script list comes with the userscript engine; until then it is empty.
  run_ui_script(app, "window.usInstalled && window.usInstalled([]);");
}

// Without a chrome view the script is dropped, not queued. It runs in the page's own world, where
// the window functions called above are defined.
void run_ui_script(App& app, const std::string& source) {
  if (app.chrome) app.chrome->run_script(source, platform::ScriptWorld::page);
}

}  // namespace lumra::app::chrome
