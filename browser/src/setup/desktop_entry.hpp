#pragma once

// The menu and desktop entries: "lumra.desktop" in $XDG_DATA_HOME/applications
// and on the desktop, with an "Uninstall" action. Each carries the folder it
// starts from, so only entries of that install are ever deleted.

#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

#include "setup/setup_env.hpp"

namespace lumra::setup {

inline constexpr std::string_view kInstallDirKey = "X-Lumra-Install-Dir";

// One argument of an Exec line, always in double quotes with '"', '`', '$'
// and '\' escaped by a backslash and '%' doubled (before the value escaping
// of the key file).
[[nodiscard]] std::string desktop_exec_quote(std::string_view arg);

[[nodiscard]] std::string desktop_entry_text(const std::filesystem::path& install_dir);

// Writes the entry into the applications folder (created when missing) and,
// when there is a desktop folder, onto the desktop (made executable, as
// desktops ask before starting other entries). Failures are ignored.
// Returns the folders it made.
std::vector<std::filesystem::path> create_desktop_entries(const std::filesystem::path& install_dir,
                                                          const SetupEnv& env);

// Deletes `file_name` in both places when it is an entry of `install_dir`.
void remove_desktop_entries(const std::filesystem::path& install_dir, const SetupEnv& env,
                            std::string_view file_name = kDesktopFileName);

}  // namespace lumra::setup
