#include "downloads/download_path.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace lumra::downloads {
namespace {

namespace fs = std::filesystem;
using lumra::testing::TempDir;
using lumra::testing::write_file;

TEST(UniqueDownloadPath, FreeNameIsKept) {
  TempDir dir;
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a.txt");
}

TEST(UniqueDownloadPath, TakenNameGetsTheFirstFreeNumber) {
  TempDir dir;
  write_file(dir / "a.txt", "x");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a (1).txt");
  write_file(dir / "a (1).txt", "x");
  write_file(dir / "a (3).txt", "x");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a (2).txt");
}

TEST(UniqueDownloadPath, AllNumbersTakenFallsBackToTheName) {
  TempDir dir;
  write_file(dir / "a.txt", "x");
  for (int n = 1; n <= 999; ++n) write_file(dir / ("a (" + std::to_string(n) + ").txt"), "");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a.txt");
}

TEST(UniqueDownloadPath, NameWithoutExtensionGetsNumberAndDot) {
  TempDir dir;
  write_file(dir / "name", "x");
  EXPECT_EQ(unique_download_path(dir / "name"), dir / "name (1).");
  write_file(dir / ".profile", "x");
  EXPECT_EQ(unique_download_path(dir / ".profile"), dir / ".profile (1).");
}

TEST(UniqueDownloadPath, CleansOnlyNamesWithoutExtension) {
  TempDir dir;
  struct Case {
    std::string proposed;
    std::string expected;
  } cases[] = {
      {"a:b*c", "a_b_c"},
      {"  report  ", "report"},
      {"tab\there", "tab_here"},
      {"...", "скачивание"},
      {"file.", "file"},
      // With an extension the name is taken as the engine proposed it.
      {"we:ird?.pdf", "we:ird?.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    EXPECT_EQ(unique_download_path(dir.path() / c.proposed), dir.path() / c.expected);
  }
  EXPECT_EQ(unique_download_path(dir.path() / ""), dir.path() / "скачивание");
}

TEST(UniqueDownloadPath, CreatesTheFolder) {
  TempDir dir;
  const fs::path proposed = dir.path() / "new" / "deeper" / "a.bin";
  EXPECT_EQ(unique_download_path(proposed), proposed);
  EXPECT_TRUE(fs::is_directory(dir.path() / "new" / "deeper"));
}

TEST(UniqueDownloadPath, RunningDownloadsHoldTheirNames) {
  TempDir dir;
  const fs::path running = dir / "a.zip";
  const auto taken = [&](const fs::path& p) { return p == running; };
  EXPECT_EQ(unique_download_path(dir / "a.zip", taken), dir / "a (1).zip");
}

TEST(UniqueDownloadPath, DanglingLinkCountsAsTaken) {
  TempDir dir;
  fs::create_symlink(dir / "elsewhere" / "x", dir / "a.txt");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a (1).txt");
}

TEST(ProposedDownloadPath, SuggestedNamesStayInsideTheFolder) {
  const fs::path folder = "/home/u/Downloads/LUMRA";
  EXPECT_EQ(proposed_download_path(folder, "report.pdf"), folder / "report.pdf");
  EXPECT_EQ(proposed_download_path(folder, "../../.bashrc"), folder / ".bashrc");
  EXPECT_EQ(proposed_download_path(folder, "/etc/passwd"), folder / "passwd");
  EXPECT_EQ(proposed_download_path(folder, "..\\..\\evil.exe"), folder / "evil.exe");
  EXPECT_EQ(proposed_download_path(folder, ".."), folder / "");
  EXPECT_EQ(proposed_download_path(folder, ""), folder / "");
}

}  // namespace
}  // namespace lumra::downloads
