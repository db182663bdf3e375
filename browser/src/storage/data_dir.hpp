#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "base/env_config.hpp"

namespace lumra::storage {

// The data directory is the folder "Lumra" inside a base folder: the value
// of LUMRA_DATA_DIR when set and not empty, else $XDG_DATA_HOME (when
// absolute), else ~/.local/share, else ".". LUMRA_DATA_DIR names the folder
// *under which* the data directory lies, not the directory itself.
inline constexpr std::string_view kDataDirName = "Lumra";

// The data folders of earlier program names, inside the same base. Only the
// first-run migration reads them.
inline constexpr std::string_view kLegacyMovedName = "Fenik";
inline constexpr std::array<std::string_view, 2> kLegacyCopiedNames = {"Malovestri", "Tannerwolde"};
inline constexpr std::array<std::string_view, 3> kLegacyCopiedItems = {"store.json", "vault.json", "userscripts"};

[[nodiscard]] std::filesystem::path data_dir_base(const base::EnvConfig& env);

// base / "Lumra", without touching the disk.
[[nodiscard]] std::filesystem::path data_dir_path(const base::EnvConfig& env);

// The data directory: migrates legacy folders when nothing exists at its
// path yet, creates it (mode 0700) and returns it. Never fails: file-system
// errors are swallowed and the path is returned anyway.
[[nodiscard]] std::filesystem::path resolve_data_dir(const base::EnvConfig& env);

// The same with the process's environment (base::process_env()).
[[nodiscard]] std::filesystem::path resolve_data_dir();

// First-run migration into `data_dir` (which does not exist yet) from the
// legacy folders of `base`: "Fenik" is moved (or copied when the move
// fails); otherwise the first of "Malovestri" and "Tannerwolde" gives its
// store.json, vault.json and the first level of files of userscripts.
// Legacy folders are left in place when copied. Errors are ignored.
void migrate_legacy_data(const std::filesystem::path& base, const std::filesystem::path& data_dir);

// Copies a folder tree; symbolic links are copied as links, never followed.
// Errors are ignored; returns nothing.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

// Creates a folder and its missing parents with mode 0700 (existing ones are
// left as they are). True when the folder exists afterwards.
bool create_private_dirs(const std::filesystem::path& dir);

// The system's temporary folder: $TMPDIR when absolute, else /tmp.
[[nodiscard]] std::filesystem::path system_temp_dir(const base::EnvConfig& env);

}  // namespace lumra::storage
