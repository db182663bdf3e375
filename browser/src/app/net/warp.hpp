#pragma once

// WARP in the running program: its client found on PATH, status reads and
// actions on worker threads whose answers come back as AppEvents.

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/chrome/command.hpp"

namespace lumra::app::net {

// "warp-cli" in an absolute folder of PATH.
[[nodiscard]] std::optional<std::filesystem::path> find_warp_cli();
void refresh_warp_status(App& app);
void start_warp_action(App& app, const std::string& action);
void check_warp_at_start(App& app);
// "warp" and "warpCheck"; false for the other commands.
bool run_warp_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::net
