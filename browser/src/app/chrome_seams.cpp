#include "app/chrome_seams.hpp"

#include <nlohmann/json.hpp>

#include "app/tabs_seams.hpp"
#include "app/update_check.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace lumra::app::chrome {
namespace {

std::string text_member(const nlohmann::json& m, const char* name) {
  auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::size_t> index_member(const nlohmann::json& m) {
  auto it = m.find("index");
  if (it == m.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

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
  if (t.find(' ') == std::string_view::npos && t.find('.') != std::string_view::npos) return "https://" + std::string(t);
  return std::nullopt;
}

void close_tab(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  app.tabs.list.erase(app.tabs.list.begin() + static_cast<std::ptrdiff_t>(index));
  if (app.tabs.list.empty()) {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
    return;
  }
  if (app.tabs.active >= app.tabs.list.size() || app.tabs.active > index) {
    app.tabs.active = app.tabs.active > 0 ? app.tabs.active - 1 : 0;
  }
  tabs::activate_tab(app, std::min(app.tabs.active, app.tabs.list.size() - 1));
  tabs::save_session(app);
}

}  // namespace

void handle_chrome_command(App& app, const std::string& text) {
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) return;
  const nlohmann::json& m = *parsed;
  const std::string cmd = text_member(m, "cmd");
  if (cmd == "ready") {
    if (!app.ui.ready) log_info("UI-страница готова");
    app.ui.ready = true;
    sync_chrome_ui(app);
  } else if (cmd == "quit") {
    (void)send_app_event(app.proxy, QuitRequested{});
  } else if (cmd == "closePanel") {
    app.ui.open_panel.reset();
    tabs::relayout(app);
    sync_chrome_ui(app);
  } else if (cmd == "checkUpdate") {
    update::check_update_command(app);
  } else if (cmd == "openUpdate") {
    update::open_update_command(app);
  } else if (cmd == "newTab") {
    (void)tabs::new_tab_full(app, std::nullopt, true, false, false, false);
  } else if (cmd == "activate") {
    if (auto i = index_member(m)) tabs::activate_tab(app, *i);
  } else if (cmd == "closeTab") {
    if (auto i = index_member(m)) close_tab(app, *i);
  } else if (cmd == "navigate") {
    auto url = address_of(text_member(m, "url"));
    Tab* tab = active_tab(app);
    if (!url) return;
    if (!tab || !tab->view) {
      (void)tabs::new_tab_full(app, *url, true, false, false, false);
      return;
    }
    tab->url = *url;
    tab->loading = true;
    tab->view->navigate(*url);
    sync_chrome_ui(app);
  } else if (cmd == "back" || cmd == "forward" || cmd == "reload") {
    Tab* tab = active_tab(app);
    if (!tab || !tab->view) return;
    if (cmd == "back") tab->view->go_back();
    if (cmd == "forward") tab->view->go_forward();
    if (cmd == "reload") tab->view->reload();
  }
}

void page_ipc_dispatch(App& /*app*/, std::uint64_t /*view_id*/, bool /*pane*/, const std::string& /*text*/) {
  // Page-script messages reach their owners once the message router lands.
}

void sync_chrome_ui(App& app) {
  nlohmann::json tabs = nlohmann::json::array();
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    const Tab& t = app.tabs.list[i];
    tabs.push_back({{"id", t.id}, {"title", t.title}, {"url", t.url}, {"loading", t.loading},
                    {"private", t.is_private}, {"pinned", t.pinned}});
  }
  const update::UpdateView upd = update::update_view(app);
  nlohmann::json vm = {
      {"tabs", tabs},
      {"activeTab", app.tabs.active},
      {"status", app.status},
      {"openPanel", app.ui.open_panel ? nlohmann::json(*app.ui.open_panel) : nlohmann::json()},
      {"profileId", app.profile_id},
      {"minimized", app.win.minimized},
      {"maximized", app.win.maximized},
      {"updateChecking", upd.checking},
      {"updateText", upd.text ? nlohmann::json(*upd.text) : nlohmann::json()},
      {"updateNotes", upd.notes},
      {"updateReady", upd.ready},
  };
  app.ui.last_view_model = json::dump(vm);
  app.ui.last_push = app.now();
  ++app.ui.pushes;
  run_ui_script(app, "window.render && window.render(" + app.ui.last_view_model + ");");
}

void push_state_throttled(App& app, bool force) {
  if (!force && app.ui.pushes > 0 && app.now() - app.ui.last_push < std::chrono::milliseconds(300)) return;
  sync_chrome_ui(app);
}

void hide_context_menu(App& app) {
  app.ui.context_menu_shown = false;
  run_ui_script(app, "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();");
  tabs::relayout(app);
}

void open_context_menu_js(App& app, const ShowContextMenu& r) {
  nlohmann::json menu = {{"x", r.x},         {"y", r.y},           {"kind", r.kind},     {"editable", r.editable},
                         {"link", r.link},   {"src", r.source},    {"selection", r.selection},
                         {"page", r.page}};
  app.ui.context_menu_shown = true;
  run_ui_script(app, "window.__lumraCtxOpen && window.__lumraCtxOpen(" + json::dump(menu) + ");");
}

void installed_scripts_json(App& app) {
  // The installed-script list comes with the userscript engine; until then it is empty.
  run_ui_script(app, "window.usInstalled && window.usInstalled([]);");
}

void run_ui_script(App& app, const std::string& source) {
  if (app.chrome) app.chrome->run_script(source, platform::ScriptWorld::page);
}

}  // namespace lumra::app::chrome
