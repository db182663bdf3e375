/*
 * Exercises the two steps that turn a suggested file name into the path a download is written to.
 * proposed_download_path reduces a suggestion to a name inside the folder. unique_download_path
 * then cleans, numbers or shortens that name and creates the folder if needed. The second step
 * depends on what is on disk, so its tests work with real files in a TempDir and write a file to
 * make a name taken before asking again.
 */
#include "downloads/download_path.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/text.hpp"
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
  // With 1 and 3 taken the answer must be 2: the first gap counts, not the highest number plus
  // one.
  write_file(dir / "a (3).txt", "x");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a (2).txt");
}

TEST(UniqueDownloadPath, AllNumbersTakenFallsBackToTheName) {
  TempDir dir;
  write_file(dir / "a.txt", "x");
  // Once the plain name and the numbers 1 to 999 are taken, the search ends and the proposed path
  // comes back, so a returned path can name an existing file.
  for (int n = 1; n <= 999; ++n) write_file(dir / ("a (" + std::to_string(n) + ").txt"), "");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a.txt");
}

TEST(UniqueDownloadPath, NameWithoutExtensionGetsNumberAndDot) {
  TempDir dir;
  write_file(dir / "name", "x");
  EXPECT_EQ(unique_download_path(dir / "name"), dir / "name (1).");
  // A leading dot starts the name, not an extension, so ".profile" is numbered at its end like
  // "name".
  write_file(dir / ".profile", "x");
  EXPECT_EQ(unique_download_path(dir / ".profile"), dir / ".profile (1).");
}

TEST(UniqueDownloadPath, CleansOnlyNamesWithoutExtension) {
  TempDir dir;
  // A lone trailing dot is no extension here, so "file." is cleaned too. "..." has nothing left
  // after cleaning and gets the default name.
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
  // An empty file name, which proposed_download_path returns for ".." and "", also ends as the
  // default name.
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
  // No file exists here, so the predicate alone makes "a.zip" taken, as for a download that has
  // not yet written anything.
  const auto taken = [&](const fs::path& p) { return p == running; };
  EXPECT_EQ(unique_download_path(dir / "a.zip", taken), dir / "a (1).zip");
}

TEST(UniqueDownloadPath, DanglingLinkCountsAsTaken) {
  TempDir dir;
  // The link's target does not exist. A check that follows links would call the name free, so the
  // link itself must count.
  fs::create_symlink(dir / "elsewhere" / "x", dir / "a.txt");
  EXPECT_EQ(unique_download_path(dir / "a.txt"), dir / "a (1).txt");
}

// Names past the file system's limit are shortened, never refused: the
// stem is cut on a character boundary, the number and extension kept, and
// room left for what the engine appends while it writes.
TEST(UniqueDownloadPath, LongNamesAreShortenedToFit) {
  TempDir dir;
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  // pathconf returns -1 on failure or when there is no limit; the cast below would turn that into
  // a huge size.
  ASSERT_GT(name_max, 20);
  const std::size_t max = static_cast<std::size_t>(name_max);
  std::string cyrillic;
  for (int i = 0; i < 125; ++i) cyrillic += "я";  // 250 bytes; with ".pdf", 254
  ASSERT_EQ(cyrillic.size() + 4, 254u);
  const std::string long_ascii(400, 'a');

  struct Case {
    std::string name;
    std::size_t reserved;
    std::string extension;  // what the shortened name must still end with
  };
  // With a limit of 255 bytes, the first name needs 254 + 11 = 265. The result may have 244 bytes,
  // which leaves 240 for the stem, or 120 two-byte letters.
  const Case cases[] = {
      {cyrillic + ".pdf", 11, ".pdf"},
      {cyrillic + ".pdf", 0, ".pdf"},
      {"x" + cyrillic + ".pdf", 0, ".pdf"},  // odd byte count: the cut falls inside a letter
      {long_ascii, 11, ""},
      {long_ascii + ".tar.gz", 11, ".gz"},
      {std::string(40, 'b') + "." + std::string(300, 'e'), 0, ""},  // the extension alone is too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    SCOPED_TRACE(c.reserved);
    const fs::path first = unique_download_path(dir / c.name, {}, c.reserved);
    const std::string name = first.filename().string();
    EXPECT_LE(name.size() + c.reserved, max);
    EXPECT_TRUE(base::is_valid_utf8(name)) << name;
    EXPECT_TRUE(name.ends_with(c.extension)) << name;
    EXPECT_EQ(first.parent_path(), dir.path());
    // The engine's working name fits too: the file can be written under it.
    ASSERT_NO_THROW(write_file(dir / (name + std::string(c.reserved, 'w')), "x"));
    // Writing the first result makes it taken, so the second call must fit " (1)" within the same
    // limit as well.
    write_file(first, "x");
    const fs::path second = unique_download_path(dir / c.name, {}, c.reserved);
    EXPECT_NE(second, first);
    EXPECT_LE(second.filename().string().size() + c.reserved, max);
    if (!c.extension.empty()) {
      EXPECT_TRUE(second.filename().string().ends_with(" (1)" + c.extension)) << second;
    }
  }
  // A name that fits is left alone.
  EXPECT_EQ(unique_download_path(dir / (cyrillic + ".txt")), dir / (cyrillic + ".txt"));
}

TEST(ProposedDownloadPath, SuggestedNamesStayInsideTheFolder) {
  const fs::path folder = "/home/u/Downloads/LUMRA";
  EXPECT_EQ(proposed_download_path(folder, "report.pdf"), folder / "report.pdf");
  EXPECT_EQ(proposed_download_path(folder, "../../.bashrc"), folder / ".bashrc");
  EXPECT_EQ(proposed_download_path(folder, "/etc/passwd"), folder / "passwd");
  // Backslashes separate folders too, although std::filesystem on Linux treats them as ordinary
  // characters.
  EXPECT_EQ(proposed_download_path(folder, "..\\..\\evil.exe"), folder / "evil.exe");
  EXPECT_EQ(proposed_download_path(folder, ".."), folder / "");
  EXPECT_EQ(proposed_download_path(folder, ""), folder / "");
}

}  // namespace
}  // namespace lumra::downloads
