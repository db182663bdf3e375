#pragma once

// Settling the install folder: the typed text becomes a path, folders that
// would be dangerous to fill or later to empty are refused, and the folder
// is created and proved writable.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "setup/setup_env.hpp"
#include "setup/setup_strings.hpp"

namespace lumra::setup {

// "~" or "~/…" at the start becomes $HOME; "$NAME" and "${NAME}" become the
// variable's value. Unset names and a lone "$" stay as typed; values are not
// expanded again.
[[nodiscard]] std::string expand_env_vars(std::string_view text, const SetupEnv& env);

// True when `a` lies in `b` or is `b`, compared name by name.
[[nodiscard]] bool path_within(const std::filesystem::path& a, const std::filesystem::path& b);

// Absolute, with a parent and a grandparent (so "/" and "/opt" are refused),
// and neither inside the browser's data folder nor containing it.
[[nodiscard]] bool is_safe_install_dir(const std::filesystem::path& dir, const SetupEnv& env);

// The folder of an earlier install, as its install record names it, else
// ~/.local/share/lumra.
[[nodiscard]] std::filesystem::path default_install_dir(const SetupEnv& env);

// The folder path, or the message to show. Creates the folder and briefly
// writes a test file in it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> validate_install_dir(std::string_view typed,
                                                                                   Language language,
                                                                                   const SetupEnv& env);

// "<system message> (os error N)".
[[nodiscard]] std::string os_error_text(const std::error_code& ec);

}  // namespace lumra::setup
