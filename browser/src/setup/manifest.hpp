#pragma once

// The install manifest: the list of files an install wrote into its folder.
// Only a folder holding it counts as ours, and an uninstall deletes exactly
// what it lists, never the folder's other contents.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::setup {

inline constexpr std::string_view kManifestHeader = "# LUMRA install manifest 1";

// The listed paths, relative to `dir`; none when the folder holds no
// manifest of ours. Lines that are not plain relative paths inside the
// folder (absolute, "..", empty names) are dropped.
[[nodiscard]] std::optional<std::vector<std::string>> read_manifest(const std::filesystem::path& dir);
// The same from the manifest's text.
[[nodiscard]] std::optional<std::vector<std::string>> parse_manifest(std::string_view text);

[[nodiscard]] bool holds_our_manifest(const std::filesystem::path& dir);

// Written through a temporary file and a rename.
[[nodiscard]] std::expected<void, std::string> write_manifest(const std::filesystem::path& dir,
                                                             const std::vector<std::string>& files);

// Deletes every listed file (regular files and links, never a folder's
// contents), then the folders below `dir` that this left empty, the
// manifest, and `dir` itself when nothing else is left. Does nothing without
// a manifest. True when `dir` is gone afterwards.
bool remove_listed_install(const std::filesystem::path& dir);

}  // namespace lumra::setup
