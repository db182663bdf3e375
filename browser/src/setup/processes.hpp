#pragma once

// Running copies of the installed browser, found by their executable path
// under /proc for our own user (never by name, which anyone can take), and
// starting the browser detached from the installer.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace lumra::setup {

// The running program's own path.
[[nodiscard]] std::optional<std::filesystem::path> self_path();

// Processes of this user, other than this one, whose executable is `exe`
// (also after the file was replaced or deleted).
[[nodiscard]] std::vector<pid_t> find_running_copies(const std::filesystem::path& exe);

// SIGTERM to each copy; those still there after `grace` get SIGKILL.
void stop_running_copies(const std::filesystem::path& exe, std::chrono::milliseconds grace = std::chrono::seconds(3));

// Starts `exe` without arguments in a new session, not waited for; false when
// it could not be started.
bool launch_detached(const std::filesystem::path& exe);

}  // namespace lumra::setup
