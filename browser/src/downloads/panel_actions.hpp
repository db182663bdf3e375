#pragma once

// What the download panel and the notice strip do to one entry ("download"
// {id, action}), and the downloads-folder button.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "downloads/downloads_state.hpp"

namespace lumra::downloads {

// Actions: "resume", "pause", "cancel", "retry", "open", "folder", "clear",
// "clear_done" (id unused); any other text only logs and pushes. Changes
// the list in memory; the file follows with the next save.
void download_action(DownloadsState& state, DownloadsEnv& env, std::uint64_t id, std::string_view action);

// Opens the program's downloads folder in the file manager.
void open_downloads_folder(DownloadsEnv& env, const std::filesystem::path& folder);

}  // namespace lumra::downloads
