// Folder sizes for the clean panel, on real folders with links in them.
#include "storage/folder_size.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;

TEST(FolderSize, CountsFilesBelowAndNeverFollowsALink) {
  testing::TempDir dir;
  const fs::path profile = dir / "profile";
  fs::create_directories(profile / "webview" / "cache" / "deep");
  testing::write_file(profile / "webview" / "a.bin", std::string(1000, 'a'));
  testing::write_file(profile / "webview" / "cache" / "deep" / "b.bin", std::string(234, 'b'));
  // Big data elsewhere, reachable only through links.
  fs::create_directories(dir / "outside");
  testing::write_file(dir / "outside" / "big.bin", std::string(1 << 20, 'x'));
  fs::create_directory_symlink(dir / "outside", profile / "webview" / "link-to-folder");
  fs::create_symlink(dir / "outside" / "big.bin", profile / "webview" / "link-to-file");
  // A loop of links must not hang the walk.
  fs::create_directory_symlink(profile / "webview", profile / "webview" / "cache" / "loop");

  const std::uint64_t links = (dir / "outside").native().size() + (dir / "outside" / "big.bin").native().size() +
                              (profile / "webview").native().size();
  EXPECT_EQ(dir_size(profile / "webview"), 1234u + links);
  EXPECT_EQ(dir_size(dir / "missing"), 0u);

  // Music players' folders of the data root count; a link named like one does not.
  fs::create_directories(dir / "webview-music-1");
  testing::write_file(dir / "webview-music-1" / "m.bin", std::string(66, 'm'));
  fs::create_directory_symlink(dir / "outside", dir / "webview-music-2");
  fs::create_directories(dir / "webview-musicX");
  testing::write_file(dir / "webview-musicX" / "n.bin", std::string(5, 'n'));
  EXPECT_EQ(webview_data_size(profile, dir.path()), 1234u + links + 66u);
}

}  // namespace
}  // namespace lumra::storage
