#pragma once

// The UI page's commands: each message is parsed by the row table (a
// malformed or unknown one is dropped without a trace) and handed to the
// owner of its command.

#include <string_view>

#include "app/chrome/chrome_env.hpp"
#include "app/chrome/command.hpp"

namespace lumra::app::chrome {

// One message as the UI page posted it.
void handle_chrome_command(ChromeContext& ctx, std::string_view message);

// A parsed command to its owner.
void dispatch(ChromeContext& ctx, const ChromeCommand& command);

// The tab and page rows (owners tabs, omnibox, session, tab_order and
// memory_saver); other owners are not handled here.
void run_tab_command(ChromeContext& ctx, const ChromeCommand& command);

}  // namespace lumra::app::chrome
