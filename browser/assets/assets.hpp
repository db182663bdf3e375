#pragma once

// Files the program carries inside itself, by their path below
// browser/assets ("ui/index.html").

#include <optional>
#include <string_view>

namespace lumra::assets {

// The file's bytes; nullopt for a name that is not embedded.
[[nodiscard]] std::optional<std::string_view> find(std::string_view name);

// The same for a name that must exist (a missing one is a build fault).
[[nodiscard]] std::string_view get(std::string_view name);

inline constexpr std::string_view kUiPage = "ui/index.html";
inline constexpr std::string_view kWindowIcon = "icon/lumra-256.png";
inline constexpr std::string_view kSeedReadme = "userscripts/README.txt";
inline constexpr std::string_view kSeedMusicRegion = "userscripts/music-region.js";
inline constexpr std::string_view kSeedMusicBackground = "userscripts/music-background.js";
inline constexpr std::string_view kSearchResults = "search/results.html";
inline constexpr std::string_view kSearchLoading = "search/loading.html";
inline constexpr std::string_view kNewTabPage = "newtab/newtab.html";

}  // namespace lumra::assets
