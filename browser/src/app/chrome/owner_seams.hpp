#pragma once

// The owners of commands that are not built yet. Each takes the parsed
// command; its feature replaces the body. Until then the command does
// nothing (an unloading seam refuses, so the rows report that honestly).

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/chrome/chrome_env.hpp"
#include "app/chrome/command.hpp"

namespace lumra::app::chrome::seams {

// The UI bridge's own commands ("ready", "closePanel").
void bridge_command(ChromeContext& ctx, const ChromeCommand& command);
void page_tools_command(ChromeContext& ctx, const ChromeCommand& command);
void capture_command(ChromeContext& ctx, const ChromeCommand& command);
void window_command(ChromeContext& ctx, const ChromeCommand& command);
void panels_command(ChromeContext& ctx, const ChromeCommand& command);
void context_menu_command(ChromeContext& ctx, const ChromeCommand& command);
void split_command(ChromeContext& ctx, const ChromeCommand& command);
void workspaces_command(ChromeContext& ctx, const ChromeCommand& command);
void tab_sets_command(ChromeContext& ctx, const ChromeCommand& command);
void bookmarks_command(ChromeContext& ctx, const ChromeCommand& command);
void settings_command(ChromeContext& ctx, const ChromeCommand& command);
void profiles_command(ChromeContext& ctx, const ChromeCommand& command);
void update_command(ChromeContext& ctx, const ChromeCommand& command);
void vault_command(ChromeContext& ctx, const ChromeCommand& command);
void privacy_command(ChromeContext& ctx, const ChromeCommand& command);
void adblock_command(ChromeContext& ctx, const ChromeCommand& command);
void userscripts_command(ChromeContext& ctx, const ChromeCommand& command);
void catalog_command(ChromeContext& ctx, const ChromeCommand& command);
void network_command(ChromeContext& ctx, const ChromeCommand& command);
void imports_command(ChromeContext& ctx, const ChromeCommand& command);
void ai_command(ChromeContext& ctx, const ChromeCommand& command);
void downloads_command(ChromeContext& ctx, const ChromeCommand& command);

}  // namespace lumra::app::chrome::seams
