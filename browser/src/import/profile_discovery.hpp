#pragma once

// Other browsers installed for this user: one profile folder per browser,
// found by listing folders and testing for marker files (nothing is read).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::import {

struct ImportSource {
  std::string id;
  std::string name;
  std::filesystem::path profile;
  bool mozilla = false;
  bool bookmarks = false;
  bool history = false;

  friend bool operator==(const ImportSource&, const ImportSource&) = default;
};

struct BrowserFolder {
  std::string_view id;
  std::string_view name;
  std::string_view below_home;  // the browser's folder relative to the home folder
  bool mozilla = false;
};

// The browsers looked for, in scan order.
[[nodiscard]] const std::vector<BrowserFolder>& browser_folders();

// Sub-folders holding "Bookmarks" or "History" / "places.sqlite", in
// listing order; empty when the folder cannot be listed.
[[nodiscard]] std::vector<std::filesystem::path> find_chromium_profiles(const std::filesystem::path& folder);
[[nodiscard]] std::vector<std::filesystem::path> find_firefox_profiles(const std::filesystem::path& folder);

// Strict order of Mozilla-family profile folders: "default-release" names
// first, then "default" names, then the rest; byte order within a rank.
[[nodiscard]] bool firefox_profile_order(const std::filesystem::path& a, const std::filesystem::path& b);

// Every browser under `home` with a usable profile, in table order. An
// empty home finds nothing.
[[nodiscard]] std::vector<ImportSource> scan_browsers(const std::filesystem::path& home);

// The status line after a scan.
[[nodiscard]] std::string scan_status(std::size_t found);

}  // namespace lumra::import
