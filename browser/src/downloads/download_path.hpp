#pragma once

// Where a download is written: the engine's suggested name inside the
// downloads folder, then a name no existing file (and no download still
// running) has.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lumra::downloads {

// `folder` joined with the last component of the name a server suggested
// (after its last '/' or '\'), so the name can never leave the folder; "."
// and ".." count as no name.
[[nodiscard]] std::filesystem::path proposed_download_path(const std::filesystem::path& folder,
                                                           std::string_view suggested_name);

// True when a path is held by something the file system does not show yet
// (a running download whose file appears only when it ends).
using PathTaken = std::function<bool(const std::filesystem::path&)>;

// The proposed path when nothing is there; else "stem (n).ext" for the first
// free n from 1 to 999 (the dot is written even without an extension); the
// proposed path again when all are taken. A name without an extension is
// cleaned first (control characters and "*/:<>?\| to '_', blanks and
// trailing dots trimmed, "скачивание" when nothing is left). The folder is
// created when missing. Every name fits the folder's file system with
// `reserved_bytes` to spare (the engine's working suffix): a longer stem is
// cut on a UTF-8 character boundary, the extension and the number kept.
[[nodiscard]] std::filesystem::path unique_download_path(const std::filesystem::path& proposed,
                                                         const PathTaken& taken = {},
                                                         std::size_t reserved_bytes = 0);

}  // namespace lumra::downloads
