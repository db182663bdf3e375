#pragma once

// "downloads.json": the download list of one profile, kept in the profile's
// folder (the default profile's folder is the data directory, where the
// list of every profile used to be, so its entries stay the default
// profile's; a guest session keeps its own in its temporary folder).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/dl_entry.hpp"
#include "downloads/download_runtime.hpp"

namespace lumra::downloads {

inline constexpr std::string_view kDownloadsFile = "downloads.json";

[[nodiscard]] std::filesystem::path downloads_file_path(const std::filesystem::path& profile_dir);

// The file's text: an indented array of every entry with all twelve
// members in order; an empty list is "[]".
[[nodiscard]] std::string downloads_to_text(const std::vector<DlEntry>& list);

// Writes the file atomically (through "downloads.json.tmp"), creating its
// folder. Failures are logged and returned; the list is not touched.
std::expected<void, std::string> save_downloads(const std::filesystem::path& file, const std::vector<DlEntry>& list);

// The list at start: a missing or unreadable file gives an empty list; a
// malformed one an empty list, a WARN line, and the file left as it is.
// Running, paused and blocked entries are dropped (nothing is live after a
// restart), old installer names renamed, missing end times filled, ids made
// unique; the file is rewritten when any of that changed it. `ids` is raised
// above every id in the list.
[[nodiscard]] std::vector<DlEntry> load_downloads(const std::filesystem::path& file, DownloadIds& ids);

// The clean-up of load_downloads on a parsed list; true when it changed it.
[[nodiscard]] bool tidy_loaded_downloads(std::vector<DlEntry>& list);

// The program's own installer, saved under an older version's name
// ("LUMRA-Setup-1.2.0.exe"), is renamed to the current version's name in the
// entry's name, the file name of its path and the last segment of its
// address. Entries whose name is not such an installer name stay as they
// are. True when the entry changed.
[[nodiscard]] bool rewrite_installer_name(DlEntry& entry);

}  // namespace lumra::downloads
