/*
 * Decides by owner whether a parsed command is carried here and hands it to the split, window or
 * tab runner. A text message is parsed first and then takes the same path as a ready command. The
 * result tells the caller that the row was taken, not that it changed anything.
 */
#include "app/chrome/dispatch.hpp"

#include "app/events/app_event.hpp"
#include "app/tabs/activate.hpp"

namespace lumra::app::chrome {
namespace {

// The window rows that need nothing beyond the tabs.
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

bool is_dispatcher_row(const ChromeCommand& c) {
  switch (c.owner) {
    case Owner::tabs:
    case Owner::omnibox:
    case Owner::session:
    case Owner::tab_order:
    case Owner::split:
    case Owner::memory_saver: return true;
    case Owner::window: return c.name == "quit" || c.name == "focusPage";
    default: return false;
  }
}

bool handle_chrome_command(ChromeContext& ctx, std::string_view message) {
  auto command = parse_chrome_command(message);
  return command && dispatch(ctx, *command);
}

bool dispatch(ChromeContext& ctx, const ChromeCommand& c) {
  if (!is_dispatcher_row(c)) return false;
  // The row check above lets only quit and focusPage through for this owner, and both return true.
  if (c.owner == Owner::window) return run_window_command(ctx, c);
  if (c.owner == Owner::split) {
    run_split_command(ctx, c);
    return true;
  }
  run_tab_command(ctx, c);
  return true;
}

}  // namespace lumra::app::chrome
