/*
 * Runs `cleanup_guest_mode` on real temporary folders and checks both the outcome it returns and
 * what is left on disk. A folder is deleted only if its resolved path lies directly inside the
 * resolved temp base, its name starts with "lumra-guest-", and it is a real directory of the
 * current user, not a link. Most tests break one of these conditions and keep the others, so the
 * outcome names the rule that refused.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "main/guest_cleanup.hpp"
#include "support/temp_dir.hpp"

namespace lumra::entry {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;
using namespace std::chrono_literals;

CleanupOutcome cleanup(const fs::path& folder, const fs::path& temp) { return cleanup_guest_mode(folder, temp, 0ms); }

TEST(CleanupGuestMode, DeletesAGuestFolderDirectlyInsideTheTempBase) {
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  const fs::path folder = temp / "lumra-guest-1-2";
  fs::create_directories(folder / "logs");
  write_file(folder / "logs" / "lumra.log", "x");
  // The link sits inside the folder being deleted. The recursive removal must drop the link itself
  // and not descend into its target.
  fs::create_directory_symlink(outside.path(), folder / "link");

  EXPECT_EQ(cleanup(folder, temp.path()), CleanupOutcome::Deleted);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(CleanupGuestMode, AFolderOneLevelDeeperIsLeftAlone) {
  TempDir temp;
  const fs::path folder = temp / "sub" / "lumra-guest-1-2";
  fs::create_directories(folder);
  EXPECT_EQ(cleanup(folder, temp.path()), CleanupOutcome::RefusedOutside);
  EXPECT_TRUE(fs::exists(folder));
}

TEST(CleanupGuestMode, AFolderOutsideTheTempBaseIsLeftAlone) {
  TempDir temp;
  TempDir other;
  const fs::path folder = other / "lumra-guest-1-2";
  fs::create_directory(folder);
  EXPECT_EQ(cleanup(folder, temp.path()), CleanupOutcome::RefusedOutside);
  EXPECT_TRUE(fs::exists(folder));
}

TEST(CleanupGuestMode, DotDotCannotClimbOutOfTheTempBase) {
  TempDir temp;
  fs::create_directories(temp / "sub" / "lumra-guest-1-2");
  // Canonically this is temp/sub/lumra-guest-1-2: one level too deep.
  EXPECT_EQ(cleanup(temp / "sub" / "x" / ".." / "lumra-guest-1-2", temp / "sub" / ".."), CleanupOutcome::Unresolved);
  // The `.` step resolves to temp/sub/lumra-guest-1-2 and the base to temp, so the parent,
  // temp/sub, is not the base. The call before this one fails earlier, because x does not exist
  // and its path cannot be resolved.
  EXPECT_EQ(cleanup(temp / "sub" / "." / "lumra-guest-1-2", temp / "sub" / ".."), CleanupOutcome::RefusedOutside);
  EXPECT_TRUE(fs::exists(temp / "sub" / "lumra-guest-1-2"));
}

TEST(CleanupGuestMode, ANameWithoutThePrefixIsLeftAlone) {
  TempDir temp;
  // The names have a letter missing, a different case, and the prefix away from the start, so the
  // match must be exact and anchored.
  for (const char* name : {"lumra-gues-1-2", "Lumra-guest-1-2", "x-lumra-guest-1-2"}) {
    fs::create_directory(temp / name);
    EXPECT_EQ(cleanup(temp / name, temp.path()), CleanupOutcome::RefusedName) << name;
    EXPECT_TRUE(fs::exists(temp / name));
  }
}

TEST(CleanupGuestMode, ALinkIsRefusedAndItsTargetKept) {
  TempDir temp;
  // The target would itself qualify for deletion. If the link were resolved before being checked,
  // the target would be removed through it.
  const fs::path target = temp / "lumra-guest-target";
  fs::create_directory(target);
  write_file(target / "keep.txt", "keep");
  fs::create_directory_symlink(target, temp / "lumra-guest-link");

  EXPECT_EQ(cleanup(temp / "lumra-guest-link", temp.path()), CleanupOutcome::RefusedLink);
  EXPECT_TRUE(fs::is_symlink(temp / "lumra-guest-link"));
  EXPECT_EQ(read_file(target / "keep.txt"), "keep");
}

TEST(CleanupGuestMode, ALinkToAFolderOutsideIsRefused) {
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-1-2");
  // The target lies outside the temp base, yet the answer is RefusedLink and not RefusedOutside:
  // being a link decides the outcome.
  EXPECT_EQ(cleanup(temp / "lumra-guest-1-2", temp.path()), CleanupOutcome::RefusedLink);
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(CleanupGuestMode, AFileWithThePrefixIsNotAFolder) {
  TempDir temp;
  write_file(temp / "lumra-guest-file", "x");
  // A plain file shares its outcome with a folder of another user.
  EXPECT_EQ(cleanup(temp / "lumra-guest-file", temp.path()), CleanupOutcome::RefusedNotOwn);
  EXPECT_TRUE(fs::exists(temp / "lumra-guest-file"));
}

TEST(CleanupGuestMode, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempDir temp;
  fs::create_directory(temp / "lumra-guest-1-2");
  // Root could delete this folder without an error, so the refusal has to come from the owner
  // check and not from a failed removal.
  ASSERT_EQ(::chown((temp / "lumra-guest-1-2").c_str(), 65534, 65534), 0);
  EXPECT_EQ(cleanup(temp / "lumra-guest-1-2", temp.path()), CleanupOutcome::RefusedNotOwn);
  EXPECT_TRUE(fs::exists(temp / "lumra-guest-1-2"));
}

TEST(CleanupGuestMode, AFolderThatIsAlreadyGoneCannotBeResolved) {
  TempDir temp;
  // A second clean-up of the same folder would end this way too.
  EXPECT_EQ(cleanup(temp / "lumra-guest-1-2", temp.path()), CleanupOutcome::Unresolved);
}

TEST(CleanupGuestMode, AMissingTempBaseCannotBeResolved) {
  TempDir temp;
  fs::create_directory(temp / "lumra-guest-1-2");
  // The folder would qualify, but with no base to compare it with it must stay.
  EXPECT_EQ(cleanup(temp / "lumra-guest-1-2", temp / "none"), CleanupOutcome::Unresolved);
  EXPECT_TRUE(fs::exists(temp / "lumra-guest-1-2"));
}

TEST(CleanupGuestMode, TheTempBaseMayBeReachedThroughALink) {
  TempDir temp;
  TempDir links;
  // Unlike the guest folder, the base may be a link: both paths are resolved before they are
  // compared, so links/tmp and temp count as the same place.
  fs::create_directory_symlink(temp.path(), links / "tmp");
  fs::create_directory(temp / "lumra-guest-1-2");
  EXPECT_EQ(cleanup(temp / "lumra-guest-1-2", links / "tmp"), CleanupOutcome::Deleted);
}

}  // namespace
}  // namespace lumra::entry
