#pragma once

// The tab and page commands over the tabs module: each message is parsed by
// the row table (a malformed or unknown one is dropped without a trace) and
// run when it is one of the rows carried here. The App's command handler
// routes every other command to its owner.

#include <string_view>

#include "app/chrome/chrome_env.hpp"
#include "app/command/command.hpp"

namespace lumra::app::chrome {

// The tab and page rows (owners tabs, omnibox, session, tab_order,
// memory_saver and split), quit and focusPage.
[[nodiscard]] bool is_dispatcher_row(const ChromeCommand& command);

// One message as the UI page posted it; false when it is not such a row.
bool handle_chrome_command(ChromeContext& ctx, std::string_view message);

// A parsed command; false when it is not such a row.
bool dispatch(ChromeContext& ctx, const ChromeCommand& command);

void run_tab_command(ChromeContext& ctx, const ChromeCommand& command);
// splitOpen, splitSwap, splitClose and splitRatio on the active tab's pane.
void run_split_command(ChromeContext& ctx, const ChromeCommand& command);

}  // namespace lumra::app::chrome
