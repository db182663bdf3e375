#pragma once

// Sizes of folders on disk for the clean panel: measured on a worker
// thread, never following a symbolic link (a link counts as the link
// itself, so a link to the home folder cannot make the scan walk it).

#include <cstdint>
#include <filesystem>

namespace lumra::storage {

// Total bytes of the files below `folder`; 0 when it cannot be listed.
// Unreadable entries are skipped; the sum saturates.
[[nodiscard]] std::uint64_t dir_size(const std::filesystem::path& folder);

// The web views' data of a profile: its folder "webview", plus every
// "webview-music-*" folder (not a link) of `data_root` (the guest folder
// during a guest session, else the data directory).
[[nodiscard]] std::uint64_t webview_data_size(const std::filesystem::path& profile_folder,
                                              const std::filesystem::path& data_root);

}  // namespace lumra::storage
