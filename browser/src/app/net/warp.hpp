#pragma once

// WARP in the running program: its client found on PATH, status reads and
// actions on worker threads whose answers come back as AppEvents.

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::net {

// "warp-cli" in an absolute folder of PATH.
[[nodiscard]] std::optional<std::filesystem::path> find_warp_cli();
void refresh_warp_status(App& app);
void start_warp_action(App& app, const std::string& action);
void check_warp_at_start(App& app);

inline constexpr const char* kWarpDownloadPage = "https://one.one.one.one/warp/";
// WARP's desktop app ("warp-taskbar" on PATH), else its download page.
void open_warp_app(App& app);
void open_warp_download_page(App& app);
// "warp", "warpCheck", "warpOpen" and "warpInstall"; false for the other commands.
bool run_warp_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::net
