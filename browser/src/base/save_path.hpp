#pragma once

// Where the browser saves files of its own (screenshots, saved pages,
// downloads): a "LUMRA" folder in the user's Downloads folder, and names in
// it that no other save can take.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"

namespace lumra::base {

inline constexpr std::string_view kAppDownloadsFolder = "LUMRA";

// XDG_DOWNLOAD_DIR of a user-dirs.dirs text ("$HOME/..." or an absolute
// path, in double quotes); none when it is absent, relative, or the home
// folder itself (which means "no Downloads folder").
[[nodiscard]] std::optional<std::filesystem::path> xdg_download_dir(std::string_view user_dirs_text,
                                                                    const std::filesystem::path& home);

// XDG_<name>_DIR ("PICTURES", "DOWNLOAD") of a user-dirs.dirs text, read as
// xdg_download_dir reads its own.
[[nodiscard]] std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs_text, std::string_view name,
                                                                const std::filesystem::path& home);

// "LUMRA" inside `downloads`, else inside `home`, else inside "."; created
// with its parents (a failure is ignored) and returned in any case.
[[nodiscard]] std::filesystem::path app_downloads_dir_in(const std::optional<std::filesystem::path>& downloads,
                                                         const std::optional<std::filesystem::path>& home);

// app_downloads_dir_in with the user's Downloads folder (from
// ~/.config/user-dirs.dirs) and home folder.
[[nodiscard]] std::filesystem::path app_downloads_dir();
// The same with the user's Pictures folder: where screenshots go.
[[nodiscard]] std::filesystem::path app_pictures_dir();

// A new, empty file in `folder` named "lumra-{unix seconds}.{extension}", or
// "lumra-{seconds}-{n}.{extension}" (n from 2) when that is taken. The file
// is created exclusively, so two saves never get the same name; the caller
// writes over it. When the folder does not take new files the first
// candidate is returned uncreated and the caller's write reports why.
[[nodiscard]] std::filesystem::path unique_save_path(const std::filesystem::path& folder, std::string_view extension,
                                                     const Clock& clock = system_clock());

}  // namespace lumra::base
