/*
 * Checks where the runtime folder is placed and that it belongs to its owner alone. The sources
 * (the XDG value, a temporary base and a uid) are passed in, so the tests need not change the
 * environment. ensure_runtime_dir picks the place, and ensure_private_dir is tested directly for
 * folders that already exist.
 */
#include "main/instance/runtime_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

namespace fs = std::filesystem;

// Reads the entry itself with lstat, so a link would not be mistaken for its target. The mask
// drops the file type and keeps the permission bits with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(RuntimeDirTest, UsesALumraFolderInTheRuntimeDirectory) {
  lumra::testing::TempDir xdg, tmp;
  const auto dir = ensure_runtime_dir({xdg.path().string(), tmp.path(), ::geteuid()});
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, xdg.path() / "lumra");
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST(RuntimeDirTest, FallsBackToAPrivateFolderInTheTemporaryBase) {
  lumra::testing::TempDir tmp;
  const fs::path expected = tmp.path() / ("lumra-" + std::to_string(::geteuid()));
  // Unset, empty, relative and missing values all count as no runtime directory. The first round
  // creates the fallback folder, and the later ones must accept the one already there.
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"relative"},
        std::optional<std::string>{(tmp.path() / "missing").string()}}) {
    const auto dir = ensure_runtime_dir({xdg, tmp.path(), ::geteuid()});
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, expected);
    EXPECT_EQ(mode_of(*dir), 0700u);
  }
}

TEST(RuntimeDirTest, AWiderFolderOfOursIsNarrowedToOwnerOnly) {
  lumra::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "lumra";
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  // The mode given to mkdir is cut by the umask, for example to 0755 with 022, so chmod sets the
  // wide mode for certain.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_TRUE(ensure_private_dir(dir, ::geteuid()));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(RuntimeDirTest, AFolderPlantedByAnotherUserOrALinkIsRefused) {
  lumra::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "lumra-x";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Seen from another uid, the folder belongs to someone else.
  const auto foreign = ensure_private_dir(dir, ::geteuid() + 1);
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error().find("другому пользователю"), std::string::npos);

  // The link leads to a folder of our own with mode 0700, so being a link is the only ground for
  // refusal.
  const fs::path link = tmp.path() / "lumra-link";
  fs::create_directory_symlink(dir, link);
  EXPECT_FALSE(ensure_private_dir(link, ::geteuid()));

  // A plain file of ours is refused too: owning the path isn't enough, it has to be a directory.
  lumra::testing::write_file(tmp.path() / "lumra-file", "x");
  EXPECT_FALSE(ensure_private_dir(tmp.path() / "lumra-file", ::geteuid()));
}

}  // namespace
}  // namespace lumra::instance
