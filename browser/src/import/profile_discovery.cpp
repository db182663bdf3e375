/*
 * Probes fixed folders under a home path for marker files and picks one profile per browser.
 * scan_browsers walks the table twice, rows without the mozilla flag first, and a row gives at
 * most one ImportSource. Both passes rely on find_marked, which lists direct sub-folders; the
 * first pass needs it just when neither the browser folder nor its Default folder has a marker. A
 * file system error counts as "not there", so a scan returns fewer sources instead of failing.
 */
#include "import/profile_discovery.hpp"

#include <algorithm>
#include <system_error>

namespace lumra::import {
namespace fs = std::filesystem;

namespace {

// The error_code overload keeps an unreadable path from throwing; the answer is then false.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool has_chromium_marker(const fs::path& p) { return entry_exists(p / "Bookmarks") || entry_exists(p / "History"); }

template <class Marker>
std::vector<fs::path> find_marked(const fs::path& folder, Marker marked) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails partway keeps the folders found so far.
    if (ec) break;
    std::error_code type_ec;
    const fs::path path = folder / it->path().filename();
    if (!fs::is_directory(path, type_ec) || type_ec) continue;  // follows links
    if (marked(path)) out.push_back(path);
  }
  return out;
}

int rank(const std::string& name) {
  // The longer text has to be tested first, because it also contains "default":
  // "ab.default-release" ranks 0, "ab.default" 1, "work" 2.
  if (name.find("default-release") != std::string::npos) return 0;
  if (name.find("default") != std::string::npos) return 1;
  return 2;
}

}  // namespace

const std::vector<BrowserFolder>& browser_folders() {
  static const std::vector<BrowserFolder> table = {
      {"chrome", "Google Chrome", ".config/google-chrome", false},
      {"chromium", "Chromium", ".config/chromium", false},
      {"edge", "Microsoft Edge", ".config/microsoft-edge", false},
      {"brave", "Brave", ".config/BraveSoftware/Brave-Browser", false},
      {"vivaldi", "Vivaldi", ".config/vivaldi", false},
      {"yandex", "Yandex Browser", ".config/yandex-browser", false},
      {"opera", "Opera", ".config/opera", false},
      // Opera GX has no Linux build: no row.
      {"firefox", "Firefox", ".mozilla/firefox", true},
      {"waterfox", "Waterfox", ".waterfox", true},
      {"librewolf", "LibreWolf", ".librewolf", true},
  };
  return table;
}

std::vector<fs::path> find_chromium_profiles(const fs::path& folder) {
  return find_marked(folder, has_chromium_marker);
}

std::vector<fs::path> find_firefox_profiles(const fs::path& folder) {
  return find_marked(folder, [](const fs::path& p) { return entry_exists(p / "places.sqlite"); });
}

bool firefox_profile_order(const fs::path& a, const fs::path& b) {
  const std::string na = a.filename().string();
  const std::string nb = b.filename().string();
  const int ra = rank(na);
  const int rb = rank(nb);
  // Rank decides before the name, so "z.default-release" sorts ahead of "a.default".
  if (ra != rb) return ra < rb;
  return na < nb;  // std::string compares bytes as unsigned char
}

std::vector<ImportSource> scan_browsers(const fs::path& home) {
  std::vector<ImportSource> found;
  // With an empty home the table's rows would become paths relative to the working directory.
  if (home.empty()) return found;
  for (const BrowserFolder& b : browser_folders()) {
    if (b.mozilla) continue;
    const fs::path dir = home / b.below_home;
    fs::path profile;
    if (has_chromium_marker(dir)) {
      profile = dir;
    } else if (has_chromium_marker(dir / "Default")) {
      profile = dir / "Default";
    } else {
      std::vector<fs::path> candidates = find_chromium_profiles(dir);
      if (candidates.empty()) continue;
      // Listing order is unspecified, so the sort makes the choice repeatable. It is a text order:
      // "Profile 10" comes before "Profile 2".
      std::ranges::sort(candidates);
      profile = candidates.front();
    }
    // Either file satisfies the marker test, so each flag is probed on its own.
    ImportSource s{std::string(b.id), std::string(b.name), profile, false, entry_exists(profile / "Bookmarks"),
                   entry_exists(profile / "History")};
    if (s.bookmarks || s.history) found.push_back(std::move(s));
  }
  for (const BrowserFolder& b : browser_folders()) {
    if (!b.mozilla) continue;
    std::vector<fs::path> candidates = find_firefox_profiles(home / b.below_home);
    if (candidates.empty()) continue;
    std::ranges::stable_sort(candidates, firefox_profile_order);
    // One places.sqlite holds both lists, so finding it sets both flags.
    found.push_back({std::string(b.id), std::string(b.name), candidates.front(), true, true, true});
  }
  return found;
}

std::string scan_status(std::size_t found) {
  if (found == 0) return "Браузеры для импорта не найдены.";
  return "Найдено профилей: " + std::to_string(found) + ".";
}

}  // namespace lumra::import
