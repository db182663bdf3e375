/*
 * Checks the life of a guest session's folder: naming, private creation, sweeping of leftovers,
 * and removal at the end of the run. Creation must yield a fresh folder even when the expected
 * name is taken, and deletion must touch only real folders of the current user. Links are planted
 * at each stage, with a file or folder outside as the witness that nothing was followed. The last
 * two tests cover the final cleanup, which starts a helper copy when the folder survives.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/guest_dir.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

TEST(GuestFolder, NameCarriesThePidAndTheMilliseconds) {
  EXPECT_EQ(guest_folder_name(1234, 1700000000123), "lumra-guest-1234-1700000000123");
}

TEST(GuestFolder, IsCreatedPrivateInTheTempFolder) {
  TempDir temp;
  auto dir = create_guest_dir(temp.path(), 12, 34);
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(*dir, temp / "lumra-guest-12-34");
  EXPECT_TRUE(fs::is_directory(*dir));
  // Masking with perms::all compares just the nine rwx bits, so the mode must be 0700 whatever
  // special bits the parent folder passes on.
  EXPECT_EQ(fs::status(*dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(is_own_plain_folder(*dir));
}

TEST(GuestFolder, AnExistingNameIsNeverReused) {
  TempDir temp;
  fs::create_directory(temp / "lumra-guest-12-34");
  write_file(temp / "lumra-guest-12-34" / "planted", "x");
  auto dir = create_guest_dir(temp.path(), 12, 34);
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_NE(*dir, temp / "lumra-guest-12-34");
  // When the plain name is taken, a further suffix is added after it instead of opening what is
  // there.
  EXPECT_TRUE(dir->filename().string().starts_with("lumra-guest-12-34-"));
  EXPECT_TRUE(fs::is_empty(*dir));
}

TEST(GuestFolder, APlantedLinkIsNotFollowed) {
  TempDir temp;
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), temp / "lumra-guest-12-34");
  auto dir = create_guest_dir(temp.path(), 12, 34);
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_NE(*dir, temp / "lumra-guest-12-34");
  // Nothing was created through the link, and the link itself was not accepted as the folder.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(GuestFolder, MissingTempFolderIsCreated) {
  TempDir temp;
  auto dir = create_guest_dir(temp / "sub", 1, 2);
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_TRUE(fs::is_directory(*dir));
}

TEST(GuestSweep, RemovesOnlyOwnLeftoverFoldersWithThePrefix) {
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  // The running session's folder matches the prefix as well, so it is passed in to be spared.
  const fs::path current = temp / "lumra-guest-1-1";
  fs::create_directory(current);
  fs::create_directories(temp / "lumra-guest-2-2" / "deep");
  write_file(temp / "lumra-guest-2-2" / "deep" / "f", "x");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-2-2" / "link");
  fs::create_directory(temp / "lumra-guest-3-3");
  write_file(temp / "lumra-guest-file", "a file, not a folder");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-link");
  fs::create_directory(temp / "other-folder");

  // Two are counted: 2-2 with its contents and 3-3. The current folder, the plain file, the link
  // and the folder without the prefix are all skipped.
  EXPECT_EQ(sweep_guest_leftovers(temp.path(), current), 2);
  EXPECT_TRUE(fs::is_directory(current));
  EXPECT_FALSE(fs::exists(temp / "lumra-guest-2-2"));
  EXPECT_FALSE(fs::exists(temp / "lumra-guest-3-3"));
  EXPECT_TRUE(fs::exists(temp / "lumra-guest-file"));
  EXPECT_TRUE(fs::is_symlink(temp / "lumra-guest-link"));
  EXPECT_TRUE(fs::exists(temp / "other-folder"));
  // The removed folder 2-2 held a link to this place, so the file shows that the recursive delete
  // took the link and not its target.
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(GuestSweep, FoldersOfOtherUsersAreLeftAlone) {
  // Root could delete the folder, so its survival proves an ownership check and not just a lack of
  // permission.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir temp;
  fs::create_directory(temp / "lumra-guest-9-9");
  ASSERT_EQ(::chown((temp / "lumra-guest-9-9").c_str(), 65534, 65534), 0);
  EXPECT_EQ(sweep_guest_leftovers(temp.path(), temp / "lumra-guest-1-1"), 0);
  EXPECT_TRUE(fs::exists(temp / "lumra-guest-9-9"));
}

TEST(GuestRemove, LinksInsideAreRemovedNotFollowed) {
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  fs::create_directories(temp / "lumra-guest-1-1" / "a");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-1-1" / "a" / "link");
  // Covers a link to a file as well as the one to a folder, since a recursive delete may handle
  // them differently.
  fs::create_symlink(outside / "keep.txt", temp / "lumra-guest-1-1" / "file-link");
  EXPECT_TRUE(remove_own_folder(temp / "lumra-guest-1-1"));
  EXPECT_FALSE(fs::exists(temp / "lumra-guest-1-1"));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(GuestRemove, ALinkToAFolderIsRefused) {
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-1-1");
  // The same link that is removed when found inside a folder is refused when it is the path to
  // delete, and it stays in place.
  EXPECT_FALSE(remove_own_folder(temp / "lumra-guest-1-1"));
  EXPECT_TRUE(fs::is_symlink(temp / "lumra-guest-1-1"));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(GuestRunEnd, AFolderThatGoesStartsNoCopy) {
  TempDir temp;
  fs::create_directories(temp / "lumra-guest-1-1" / "logs");
  std::atomic<bool> started{false};
  int starts = 0;
  // The starter counts its calls and reports success. It must not run here, because the folder is
  // already gone after the first cleanup.
  cleanup_guest_folder(temp / "lumra-guest-1-1", [&](const fs::path&) { return ++starts, true; }, started);
  EXPECT_FALSE(fs::exists(temp / "lumra-guest-1-1"));
  EXPECT_EQ(starts, 0);
}

TEST(GuestRunEnd, ASurvivingFolderStartsExactlyOneCopy) {
  TempDir temp;
  TempDir outside;
  // A link stands in for a folder that cannot be deleted: it is never ours
  // to delete, so it survives every attempt.
  const fs::path survivor = temp / "lumra-guest-1-1";
  fs::create_directory_symlink(outside.path(), survivor);
  std::atomic<bool> started{false};
  std::vector<fs::path> starts;
  const auto starter = [&](const fs::path& folder) {
    starts.push_back(folder);
    return true;
  };
  // Both calls share the started flag. The first sets it when the helper starts, so the second,
  // though it finds the folder still there, starts nothing.
  cleanup_guest_folder(survivor, starter, started);
  cleanup_guest_folder(survivor, starter, started);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], survivor);
}

}  // namespace
}  // namespace lumra::storage
