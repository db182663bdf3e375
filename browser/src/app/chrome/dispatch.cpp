#include "app/chrome/dispatch.hpp"

#include "app/chrome/owner_seams.hpp"
#include "app/events/app_event.hpp"
#include "app/tabs/activate.hpp"

namespace lumra::app::chrome {
namespace {

// The window rows this folder can carry out already.
bool run_window_command(ChromeContext& ctx, const ChromeCommand& c) {
  if (c.name == "quit") {
    // A failed post means the loop is gone: nothing to quit.
    (void)send_app_event(ctx.tabs.host.proxy(), QuitRequested{});
    return true;
  }
  if (c.name == "focusPage") {
    tabs::focus_page(ctx.tabs);
    return true;
  }
  return false;
}

}  // namespace

void handle_chrome_command(ChromeContext& ctx, std::string_view message) {
  if (auto command = parse_chrome_command(message)) dispatch(ctx, *command);
}

void dispatch(ChromeContext& ctx, const ChromeCommand& c) {
  switch (c.owner) {
    case Owner::tabs:
    case Owner::omnibox:
    case Owner::session:
    case Owner::tab_order:
    case Owner::memory_saver: run_tab_command(ctx, c); return;
    case Owner::window:
      if (!run_window_command(ctx, c)) seams::window_command(ctx, c);
      return;
    case Owner::bridge: seams::bridge_command(ctx, c); return;
    case Owner::page_tools: seams::page_tools_command(ctx, c); return;
    case Owner::capture: seams::capture_command(ctx, c); return;
    case Owner::panels: seams::panels_command(ctx, c); return;
    case Owner::context_menu: seams::context_menu_command(ctx, c); return;
    case Owner::split: seams::split_command(ctx, c); return;
    case Owner::workspaces: seams::workspaces_command(ctx, c); return;
    case Owner::tab_sets: seams::tab_sets_command(ctx, c); return;
    case Owner::bookmarks: seams::bookmarks_command(ctx, c); return;
    case Owner::settings: seams::settings_command(ctx, c); return;
    case Owner::profiles: seams::profiles_command(ctx, c); return;
    case Owner::update: seams::update_command(ctx, c); return;
    case Owner::vault: seams::vault_command(ctx, c); return;
    case Owner::privacy: seams::privacy_command(ctx, c); return;
    case Owner::adblock: seams::adblock_command(ctx, c); return;
    case Owner::userscripts: seams::userscripts_command(ctx, c); return;
    case Owner::catalog: seams::catalog_command(ctx, c); return;
    case Owner::network: seams::network_command(ctx, c); return;
    case Owner::imports: seams::imports_command(ctx, c); return;
    case Owner::ai: seams::ai_command(ctx, c); return;
    case Owner::downloads: seams::downloads_command(ctx, c); return;
  }
}

}  // namespace lumra::app::chrome
