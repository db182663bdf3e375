/*
 * Checks how names for saved files are chosen and which folder they go to. unique_save_path builds
 * a name from the clock's second and claims it by creating the file, which is what makes the next
 * call count up. The folder tests read user-dirs text from strings with a made-up home, so they do
 * not depend on the machine's settings.
 */
#include "base/save_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "support/temp_dir.hpp"

namespace lumra::base {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(UniqueSavePath, CountsUpFromTwoWhenTheSecondsNameIsTaken) {
  TempDir dir;
  // The clock counts milliseconds, so 1,700,000,000,500 falls in second 1,700,000,000 and the half
  // second does not show in the name.
  FakeClock clock(1'700'000'000'500);
  const fs::path first = unique_save_path(dir.path(), "png", clock);
  EXPECT_EQ(first.filename(), "lumra-1700000000.png");
  EXPECT_TRUE(fs::exists(first)) << "the name is claimed by creating the file";
  EXPECT_EQ(unique_save_path(dir.path(), "png", clock).filename(), "lumra-1700000000-2.png");
  EXPECT_EQ(unique_save_path(dir.path(), "png", clock).filename(), "lumra-1700000000-3.png");
  // The extension is part of the name that is compared, so another file type in the same second
  // starts without a number.
  EXPECT_EQ(unique_save_path(dir.path(), "mhtml", clock).filename(), "lumra-1700000000.mhtml");
}

TEST(UniqueSavePath, ConcurrentSavesInOneSecondNeverShareAName) {
  TempDir dir;
  FakeClock clock(1'700'000'000'000);
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  // All inner lists exist before the threads start and each thread appends to its own, so no lock
  // is needed.
  std::vector<std::vector<fs::path>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The clock stands still, so all 200 calls compete for the same second. Looking for a free
      // name and creating it in separate steps could hand one name to two threads.
      for (int i = 0; i < kEach; ++i) got[t].push_back(unique_save_path(dir.path(), "png", clock));
    });
  }
  for (auto& thread : threads) thread.join();
  // The set drops duplicates, so any shared name makes it smaller than 200.
  std::set<fs::path> names;
  for (const auto& list : got) names.insert(list.begin(), list.end());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(UniqueSavePath, MissingFolderGivesTheFirstNameUncreated) {
  TempDir dir;
  FakeClock clock(5'000);
  // Nothing can be created here, so the plain first name comes back unclaimed and the folder is
  // not made.
  EXPECT_EQ(unique_save_path(dir / "missing", "png", clock), dir / "missing" / "lumra-5.png");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(DownloadsFolder, FromUserDirsFile) {
  const fs::path home = "/home/u";
  struct Case {
    std::string text;
    std::optional<fs::path> expected;
  };
  // A value counts when it is quoted and either absolute or below $HOME. The home folder itself,
  // with or without a final slash, is refused, as are relative and unquoted values.
  const std::vector<Case> cases = {
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n", fs::path("/home/u/Загрузки")},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n", fs::path("/data/dl")},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/x\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xdg_download_dir(c.text, home), c.expected) << c.text;
}

TEST(DownloadsFolder, EachUserFolderIsReadByItsOwnName) {
  const fs::path home = "/home/u";
  // Both folders are in one text, so a lookup that took the first entry it met would give the
  // wrong one for PICTURES.
  const std::string text = "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_PICTURES_DIR=\"$HOME/Изображения\"\n";
  EXPECT_EQ(xdg_user_dir(text, "PICTURES", home), fs::path("/home/u/Изображения"));
  EXPECT_EQ(xdg_user_dir(text, "DOWNLOAD", home), fs::path("/home/u/Downloads"));
  EXPECT_EQ(xdg_user_dir(text, "MUSIC", home), std::nullopt);
  EXPECT_EQ(xdg_user_dir("XDG_PICTURES_DIR=\"$HOME\"\n", "PICTURES", home), std::nullopt);
}

TEST(DownloadsFolder, LumraFolderIsCreatedInTheFirstPlaceGiven) {
  TempDir dir;
  // Neither Downloads nor LUMRA exists yet, so missing parents must be created too. Without a
  // first place, the second argument is used.
  EXPECT_EQ(app_downloads_dir_in(dir / "Downloads", dir.path()), dir / "Downloads" / "LUMRA");
  EXPECT_TRUE(fs::is_directory(dir / "Downloads" / "LUMRA"));
  EXPECT_EQ(app_downloads_dir_in(std::nullopt, dir.path()), dir / "LUMRA");
  EXPECT_TRUE(fs::is_directory(dir / "LUMRA"));
}

}  // namespace
}  // namespace lumra::base
