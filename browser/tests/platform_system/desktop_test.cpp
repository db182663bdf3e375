/*
 * Tests how the Linux desktop service turns paths into URIs, decides what may be opened and finds
 * the user's folders. Opening and showing go through hooks that record the URI, so no program is
 * launched. The folder lookup does run a real child process, a small script that the test places
 * on PATH.
 */
#include "platform/system/linux_desktop.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/system/file_uri.hpp"
#include "platform/system/linux_processes.hpp"
#include "scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::system {
namespace {

namespace fs = std::filesystem;

// Encoding works on UTF-8 bytes, so one Cyrillic letter becomes two groups: "З" is D0 97 and gives
// %D0%97. The slashes between the parts stay as they are.
TEST(FileUri, EncodesEverythingButPlainNameCharacters) {
  EXPECT_EQ(file_uri("/home/u/Загрузки/a b#1?x%.txt"),
            "file:///home/u/%D0%97%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%BA%D0%B8/a%20b%231%3Fx%25.txt");
  EXPECT_EQ(file_uri("/tmp/it's \"q\""), "file:///tmp/it%27s%20%22q%22");
}

// LinuxDesktop with launches recorded instead of made.
class Desktop : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::vector<std::string> launched;
  std::vector<std::string> shown;
  // The hook reads this at each call, so a test can change it after make().
  bool file_manager = true;

  // The hooks keep a pointer to the fixture, so the returned desktop must not outlive the test.
  LinuxDesktop make() {
    DesktopHooks hooks;
    hooks.open_uri = [this](const std::string& uri) -> Status {
      launched.push_back(uri);
      return {};
    };
    hooks.show_item = [this](const std::string& uri) -> Status {
      if (!file_manager) return std::unexpected(PlatformError::failure("no file manager"));
      shown.push_back(uri);
      return {};
    };
    return LinuxDesktop(std::make_unique<LinuxProcesses>(), std::move(hooks));
  }
};

// The scheme is compared without regard to case, but the address is passed on as it was written. A
// blank or a line break anywhere in it is enough for a refusal.
TEST_F(Desktop, OnlyWebAddressesOpenInTheBrowser) {
  auto desktop = make();
  EXPECT_TRUE(desktop.open_url("https://example.org/a?b=c"));
  EXPECT_TRUE(desktop.open_url("HTTP://example.org"));
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https://a b", "", "https://x\n"}) {
    EXPECT_FALSE(desktop.open_url(url)) << url;
  }
  // Also proves that none of the refused addresses reached the launcher.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/a?b=c", "HTTP://example.org"}));
}

TEST_F(Desktop, OpenPathNeedsSomethingThere) {
  auto desktop = make();
  // The blank and the '#' have to be encoded: a raw '#' would start a fragment and cut the name
  // short.
  auto file = dir / "report #1.pdf";
  EXPECT_FALSE(desktop.open_path(file));
  testing::write_file(file, "x");
  EXPECT_TRUE(desktop.open_path(file));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], file_uri(file));
}

TEST_F(Desktop, ShowInFolderFallsBackToOpeningTheFolder) {
  auto file = dir / "a b.txt";
  testing::write_file(file, "x");
  auto desktop = make();
  EXPECT_TRUE(desktop.show_in_folder(file));
  // The file manager gets the item itself, so that it can select it. The fallback below can only
  // open the parent folder.
  EXPECT_EQ(shown, (std::vector<std::string>{file_uri(file)}));
  EXPECT_TRUE(launched.empty());

  file_manager = false;
  EXPECT_TRUE(desktop.show_in_folder(file));
  EXPECT_EQ(launched, (std::vector<std::string>{file_uri(dir.path())}));
  // A missing item is an error even though its folder exists and could be opened.
  EXPECT_FALSE(desktop.show_in_folder(dir / "gone.txt"));
}

TEST_F(Desktop, WithoutALauncherOpeningIsUnsupported) {
  // Built by hand because make() would fill in the hooks.
  LinuxDesktop desktop(std::make_unique<LinuxProcesses>(), DesktopHooks{});
  auto result = desktop.open_url("https://example.org");
  ASSERT_FALSE(result);
  // Callers can tell a missing ability from an attempt that failed.
  EXPECT_TRUE(result.error().unsupported());
}

TEST_F(Desktop, UserFoldersComeFromXdgUserDir) {
  auto bin = dir / "bin";
  fs::create_directories(bin);
  // The script uses only shell builtins and an absolute interpreter path, so it still runs when
  // PATH is narrowed to this one folder.
  testing::write_file(bin / "xdg-user-dir",
                      "#!/bin/sh\ncase \"$1\" in\n"
                      "  DOWNLOAD) echo \"/home/u/Загрузки\" ;;\n"
                      "  PICTURES) echo /home/u ;;\n"
                      "  *) exit 1 ;;\n"
                      "esac\n");
  ::chmod((bin / "xdg-user-dir").c_str(), 0755);
  testing::ScopedEnv path("PATH", bin.native());
  // The trailing slash is deliberate: the script answers "/home/u" for pictures, and the two must
  // still be seen as the same folder.
  testing::ScopedEnv home("HOME", std::string("/home/u/"));
  auto desktop = make();
  EXPECT_EQ(desktop.user_folder(UserFolder::downloads), fs::path("/home/u/Загрузки"));
  // Its answer for a folder never set is the home folder itself.
  EXPECT_EQ(desktop.user_folder(UserFolder::pictures), std::nullopt);
  // The script exits with 1 for this name, so a failing tool gives no folder.
  EXPECT_EQ(desktop.user_folder(UserFolder::desktop), std::nullopt);
  // This folder holds "bin" but not the tool itself, so the lookup finds nothing to run.
  testing::ScopedEnv no_tool("PATH", dir.path().native());
  EXPECT_EQ(desktop.user_folder(UserFolder::downloads), std::nullopt);
}

}  // namespace
}  // namespace lumra::platform::system
