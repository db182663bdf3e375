#include "app/ui_bridge/command_handler.hpp"

#include <algorithm>
#include <array>

#include "app/ai/ai_chat.hpp"
#include "app/bookmark_cmds/binding/app_bookmark_host.hpp"
#include "app/chrome/binding/app_chrome_env.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/clean_scan/clean_scan.hpp"
#include "app/context_menu/context_menu.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/import/import_cmds.hpp"
#include "app/looks/binding/app_looks_host.hpp"
#include "app/net/vpn_routes.hpp"
#include "app/overlays/overlay_commands.hpp"
#include "app/page_tools/page_tools.hpp"
#include "app/privacy/binding/privacy_cmds.hpp"
#include "app/passwords/vault_commands.hpp"
#include "app/passwords/vault_ops.hpp"
#include "app/protection/rules_jobs.hpp"
#include "app/protection/site_cmds.hpp"
#include "app/session/binding/session_ops.hpp"
#include "app/profiles/binding/app_profiles_host.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/shortcuts/shortcuts.hpp"
#include "app/state/list_pages.hpp"
#include "app/state/ui_push.hpp"
#include "app/tab_sets/binding/tab_set_commands.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/update/update_check.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "app/window/window_modes.hpp"
#include "app/window_events.hpp"
#include "app/workspaces/binding/workspace_commands.hpp"
#include "base/log.hpp"

namespace lumra::app::commands {
namespace {

using chrome::ChromeCommand;
using chrome::Owner;

// Commands whose feature is not built yet. Each answers with a status text
// and a log line; a feature that lands takes its names out of this list.
// Every command has its owner now: the list stays as the one place where an
// unfinished command would be named.
constexpr std::array<std::string_view, 0> kNotBuilt{};

void push(App& app) { chrome::sync_chrome_ui(app); }

void relayout_push(App& app) {
  tabs::relayout(app);
  push(app);
}

void answer_not_built(App& app, const ChromeCommand& c) {
  if (!is_not_built(c.name)) {
    // Every name of the table has an owner or is listed above: a command
    // that lands here was routed nowhere, which is a fault of this file.
    log_error("команда без обработчика: " + c.name);
  } else {
    log_info("команда ещё не поддерживается: " + c.name);
  }
  app.status = not_built_status(c.name);
  push(app);
}

// A panel opened by name, closed by its own name again or by no name.
void open_panel(App& app, const std::string& name) {
  close_strip_menus(app);
  std::optional<std::string> next;
  if (!name.empty() && app.ui.open_panel != name) next = name;
  // Another panel hides the recovery offer but does not answer it.
  app.ui.open_panel = std::move(next);
  if (app.ui.open_panel == "profile") profiles::on_panel_opened(app);
  if (app.ui.open_panel == "clean") clean_scan::start_clean_scan(app);
  if (app.ui.open_panel == "import") imports::import_scan(app);
  if (app.ui.open_panel == "monitor") tabs::sample_process_metrics(app);
  if (app.ui.open_panel == "tasks" || app.ui.open_panel == "performance") {
    tabs::sample_process_metrics(app);
    tabs::sample_system_status(app);
  }
  if (app.ui.open_panel == "downloads") app.status.clear();
  if (app.ui.open_panel == "passwords" || app.ui.open_panel == "pwmenu") passwords::on_vault_panel_opened(app);
  relayout_push(app);
}

bool run_bridge_command(App& app, const ChromeCommand& c) {
  if (c.name == "ready") {
    if (!app.ui.ready) log_info("UI-страница готова");
    app.ui.ready = true;
    // render exists now: whatever was sent before may not have arrived.
    state::ui_page_ready(app, app.bridge);
  } else if (c.name == "closePanel") {
    app.ui.open_panel.reset();
    app.tabs.layout.panel_rect.reset();
    relayout_push(app);
  } else if (c.name == "dismissRecovery") {
    // Only the panel's own "Не нужно" gives the kept tabs up.
    session::decline_rescue(app);
    if (app.ui.open_panel == "recovered") app.ui.open_panel.reset();
    app.tabs.layout.panel_rect.reset();
    relayout_push(app);
  } else {
    return false;
  }
  return true;
}

bool run_panels_command(App& app, const ChromeCommand& c) {
  if (c.name == "panel") {
    open_panel(app, c.text("name").value_or(""));
  } else if (c.name == "listView") {
    // The bookmarks or history panel's search and "more", the password
    // panel's search, or the address bar's text: the push sends the rows
    // they find.
    if (state::set_list_view(app.bridge.lists, c.text("list").value_or(""), c.text("query").value_or(""),
                             c.count("rows").value_or(0)))
      push(app);
  } else if (c.name == "music") {
    app.ui.open_panel = app.ui.open_panel == "music" ? std::nullopt : std::optional<std::string>("music");
    relayout_push(app);
  } else if (c.name == "closeDownloads") {
    app.ui.open_panel.reset();
    relayout_push(app);
  } else if (c.name == "devtools") {
    shortcuts::open_devtools(app);
    app.ui.open_panel.reset();
    relayout_push(app);
  } else {
    return false;
  }
  return true;
}

bool run_window_command(App& app, const ChromeCommand& c) {
  if (c.name == "focusBar") {
    if (app.chrome) app.chrome->focus();
    chrome::run_ui_script(app, "window.focusBar && window.focusBar();");
  } else if (c.name == "plowNow") {
    chrome::run_ui_script(app, "window.__lumraPlow && window.__lumraPlow();");
  } else if (c.name == "windowMin") {
    app.window->minimize();
  } else if (c.name == "windowMax") {
    // Asked of the window itself: the flag may lag a resize behind.
    const bool maximize = !app.window->maximized();
    app.win.maximized = maximize;
    maximize ? app.window->maximize() : app.window->restore();
    push(app);
  } else if (c.name == "windowFull") {
    tabs::toggle_fullscreen(app);
  } else if (c.name == "windowClose") {
    if (close_needs_confirmation(app)) {
      window::show_close_dialog(app);
    } else {
      // A failed post means the loop is gone: nothing left to close.
      (void)send_app_event(app.proxy, QuitRequested{});
    }
  } else if (c.name == "key") {
    shortcuts::run_shortcut(app, *c.text("combo"));
  } else if (c.name == "windowDrag") {
    app.window->begin_move();
  } else if (c.name == "windowResize") {
    const std::string edge = c.text("edge").value_or("");
    static constexpr std::array<std::pair<std::string_view, platform::ResizeEdge>, 8> kEdges = {{
        {"top", platform::ResizeEdge::top},
        {"bottom", platform::ResizeEdge::bottom},
        {"left", platform::ResizeEdge::left},
        {"right", platform::ResizeEdge::right},
        {"top_left", platform::ResizeEdge::top_left},
        {"top_right", platform::ResizeEdge::top_right},
        {"bottom_left", platform::ResizeEdge::bottom_left},
        {"bottom_right", platform::ResizeEdge::bottom_right},
    }};
    auto it = std::find_if(kEdges.begin(), kEdges.end(), [&](const auto& e) { return e.first == edge; });
    if (it != kEdges.end()) app.window->begin_resize(it->second);
  } else {
    return false;
  }
  return true;
}

bool run_context_menu_command(App& app, const ChromeCommand& c) {
  if (c.name == "ctxAct") {
    context_menu::context_menu_command(app, c);
    return true;
  }
  if (c.name != "ctxClose") return false;
  app.ui.context_menu_shown = false;
  tabs::relayout(app);
  return true;
}

bool run_update_command(App& app, const ChromeCommand& c) {
  if (c.name == "checkUpdate") {
    update::check_update_command(app);
  } else if (c.name == "openUpdate") {
    update::open_update_command(app);
  } else {
    return false;
  }
  return true;
}

bool run_downloads_command(App& app, const ChromeCommand& c) {
  if (c.name == "download") {
    download_ui::download_command(app, c.count("id").value_or(0), c.text("action").value_or(""));
  } else if (c.name == "dlFolder") {
    download_ui::open_folder_command(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::span<const std::string_view> not_built_commands() { return kNotBuilt; }

bool is_not_built(std::string_view name) { return std::ranges::find(kNotBuilt, name) != kNotBuilt.end(); }

std::string not_built_status(std::string_view name) { return "Пока недоступно: " + std::string(name); }

void run_command(App& app, const ChromeCommand& c) {
  if (settings_cmds::run_settings_command(app, c)) return;
  if (looks::run_look_command(app, c)) return;
  if (profiles::run_profile_command(app, c)) return;
  if (bookmark_cmds::run_bookmark_command(app, c)) return;
  if (workspaces::run_workspace_command(app, c)) return;
  if (tab_sets::run_tab_set_command(app, c)) return;
  if (chrome::run_dispatcher_command(app, c)) return;
  if (run_overlay_command(app, c)) return;
  if (protection::run_rules_command(app, c)) return;
  if (protection::run_site_command(app, c)) return;
  if (privacy::run_privacy_command(app, c)) return;
  bool done = false;
  switch (c.owner) {
    case Owner::bridge: done = run_bridge_command(app, c); break;
    case Owner::panels: done = run_panels_command(app, c); break;
    case Owner::window: done = run_window_command(app, c); break;
    case Owner::context_menu: done = run_context_menu_command(app, c); break;
    case Owner::update: done = run_update_command(app, c); break;
    case Owner::downloads: done = run_downloads_command(app, c); break;
    case Owner::ai: done = ai_chat::run_ai_command(app, c); break;
    case Owner::page_tools:
    case Owner::capture: done = page_tools::run_page_tool_command(app, c); break;
    case Owner::catalog: done = scripts::run_catalog_command(app, c); break;
    case Owner::userscripts:
      done = scripts::run_folder_command(app, c) || scripts::run_userscript_command(app, c);
      break;
    case Owner::imports: done = imports::run_import_command(app, c); break;
    case Owner::vault: done = passwords::run_vault_command(app, c); break;
    case Owner::network: done = net::run_network_command(app, c); break;
    default: break;
  }
  if (!done) answer_not_built(app, c);
}

void handle_chrome_command(App& app, std::string_view text) {
  if (auto command = chrome::parse_chrome_command(text)) run_command(app, *command);
}

}  // namespace lumra::app::commands
