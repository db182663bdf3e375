// Other browsers found under a fake home folder built by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/profile_discovery.hpp"
#include "support/temp_dir.hpp"

namespace lumra::import {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Lays out marker files under a temporary home folder, runs scan_browsers on it and checks which
// profiles come back, in what order and with which flags. Each marker holds just the letter x, so
// detection here rests on file names and places, not on content. A browser can have many profile
// folders but yields one source, so much of the checking is about which folder is chosen. The
// tests share no fixtures, as each makes its own home.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  write_file(p, "x");
}

// Keeps the order of the scan, so one comparison covers both which browsers were found and how
// they are sorted.
std::vector<std::string> ids(const std::vector<ImportSource>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

TEST(Discovery, NothingInstalledFindsNothing) {
  TempDir home;
  EXPECT_TRUE(scan_browsers(home.path()).empty());
  // An empty home would make the browser folders relative to the working folder; the scan must
  // find nothing instead.
  EXPECT_TRUE(scan_browsers({}).empty());
  EXPECT_EQ(scan_status(0), "Браузеры для импорта не найдены.");
  EXPECT_EQ(scan_status(3), "Найдено профилей: 3.");
}

TEST(Discovery, ChromiumProfileChoice) {
  TempDir home;
  // The browser folder itself holds "History": that folder is the profile.
  touch(home / ".config/vivaldi/History");
  // "Default" with only "History": bookmarks off.
  touch(home / ".config/google-chrome/Default/History");
  // "Default" is chosen over this folder even though it has less to offer. The flags describe the
  // chosen folder alone, so this file does not turn bookmarks on.
  touch(home / ".config/google-chrome/Profile 1/Bookmarks");
  // No "Default": byte order of the qualifying sub-folders; a folder
  // without markers is never chosen even though it sorts first.
  touch(home / ".config/BraveSoftware/Brave-Browser/Profile 2/History");
  // Byte order puts "Profile 10" before "Profile 2", because '1' sorts before '2'; a numeric sort
  // would choose the other folder and fail below.
  touch(home / ".config/BraveSoftware/Brave-Browser/Profile 10/Bookmarks");
  touch(home / ".config/BraveSoftware/Brave-Browser/System Profile/History");
  touch(home / ".config/BraveSoftware/Brave-Browser/Crashpad/settings.dat");
  touch(home / ".config/BraveSoftware/Brave-Browser/A empty/Preferences");
  // A browser folder with only unrelated files is skipped.
  touch(home / ".config/opera/Local State");

  const auto found = scan_browsers(home.path());
  ASSERT_EQ(ids(found), (std::vector<std::string>{"chrome", "brave", "vivaldi"}));
  EXPECT_EQ(found[0].profile, home / ".config/google-chrome/Default");
  EXPECT_FALSE(found[0].bookmarks);
  EXPECT_TRUE(found[0].history);
  EXPECT_FALSE(found[0].mozilla);
  EXPECT_EQ(found[1].profile, home / ".config/BraveSoftware/Brave-Browser/Profile 10");
  EXPECT_TRUE(found[1].bookmarks);
  EXPECT_FALSE(found[1].history);
  EXPECT_EQ(found[2].profile, home / ".config/vivaldi");
  EXPECT_EQ(found[2].name, "Vivaldi");
}

TEST(Discovery, TableOrderWithChromiumAfterChromeAndMozillaLast) {
  TempDir home;
  // The folders are made in another order than the expected list, so neither creation order nor an
  // alphabetical sort can pass for the table's order.
  for (const char* dir : {".librewolf/p", ".mozilla/firefox/p", ".waterfox/p"}) touch(home / dir / "places.sqlite");
  for (const char* dir : {".config/opera", ".config/chromium/Default", ".config/yandex-browser/Default",
                          ".config/microsoft-edge/Default", ".config/google-chrome/Default"})
    touch(home / dir / "Bookmarks");
  const auto found = scan_browsers(home.path());
  EXPECT_EQ(ids(found), (std::vector<std::string>{"chrome", "chromium", "edge", "yandex", "opera", "firefox",
                                                  "waterfox", "librewolf"}));
  for (const auto& s : found) EXPECT_EQ(s.mozilla, s.id == "firefox" || s.id == "waterfox" || s.id == "librewolf");
}

TEST(Discovery, MozillaProfileChoice) {
  struct Case {
    std::vector<std::string> folders;  // each with places.sqlite unless it starts with '-'
    std::string chosen;
  };
  // A name with "default-release" comes first, then one with "default", then plain byte order. In
  // the first case "x2.default-release" therefore beats "x1.default", which sorts earlier; in the
  // third no name matches and "aa" is taken.
  const std::vector<Case> cases = {
      {{"x1.default", "x2.default-release", "x3.dev-edition-default"}, "x2.default-release"},
      {{"b.default", "a.default"}, "a.default"},
      {{"zz", "aa"}, "aa"},
      {{"-a.default-release", "zz"}, "zz"},
      // Case-sensitive: capitals do not count as "default-release".
      {{"a.Default-Release", "b.default"}, "b.default"},
      {{"a.Default-Release", "b"}, "a.Default-Release"},
  };
  for (const auto& c : cases) {
    TempDir home;
    const fs::path base = home / ".mozilla/firefox";
    for (const auto& f : c.folders) {
      // "-a.default-release" makes the folder "a.default-release" without a database. It must lose
      // to "zz" despite its better name, so the marker is required before names are compared.
      if (f.starts_with('-')) touch(base / f.substr(1) / "prefs.js");
      else touch(base / f / "places.sqlite");
    }
    // A plain file beside the profile folders, holding only "x": the scan must pass over it and
    // cannot take its choice from it.
    touch(base / "profiles.ini");
    const auto found = scan_browsers(home.path());
    ASSERT_EQ(found.size(), 1u) << c.chosen;
    EXPECT_EQ(found[0].profile.filename(), c.chosen);
    EXPECT_TRUE(found[0].bookmarks && found[0].history && found[0].mozilla);
  }
}

TEST(Discovery, LinkedProfileFolderCounts) {
  TempDir home;
  TempDir elsewhere;
  touch(elsewhere / "real/places.sqlite");
  fs::create_directories(home / ".waterfox");
  fs::create_directory_symlink(elsewhere / "real", home / ".waterfox/linked.default");
  const auto found = scan_browsers(home.path());
  ASSERT_EQ(ids(found), std::vector<std::string>{"waterfox"});
  // The reported profile is the link's own path inside the home folder, not the folder it points
  // to.
  EXPECT_EQ(found[0].profile, home / ".waterfox/linked.default");
}

}  // namespace
}  // namespace lumra::import
