/*
 * Checks how the download list is loaded from and saved to a profile's downloads.json, through
 * real files in a temporary folder. A typical test puts a text or fixture in place, loads it with
 * an id counter, then looks at the returned entries, the counter, the captured log and what is
 * left on disk. Loading is more than parsing: it can repair entries, rewrite the file or move a
 * damaged one aside, so any text needed for comparison must be read before the load.
 */
#include "downloads/download_list.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::downloads {
namespace {

namespace fs = std::filesystem;
using lumra::testing::LogCapture;
using lumra::testing::read_file;
using lumra::testing::TempDir;
using lumra::testing::write_file;

fs::path fixture(const char* name) { return fs::path(LUMRA_TESTS_DIR) / "fixtures/downloads" / name; }

// A profile folder holding a copy of the fixture as its downloads.json.
struct ListFixture : ::testing::Test {
  fs::path install(const char* name) {
    const fs::path file = downloads_file_path(dir.path());
    fs::copy_file(fixture(name), file, fs::copy_options::overwrite_existing);
    return file;
  }
  TempDir dir;
  LogCapture log;
  // Loading moves this counter past the ids in the list, so a test that loads twice takes a fresh
  // one for the second load.
  DownloadIds ids;
};

// A profile without the file is a normal state, not an error: nothing is logged and the first id
// handed out stays 1.
TEST_F(ListFixture, MissingFileIsAnEmptyListWithoutALine) {
  EXPECT_TRUE(load_downloads(downloads_file_path(dir.path()), ids).empty());
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(ids.peek(), 1u);
}

TEST_F(ListFixture, EmptyArrayIsNotRewritten) {
  const fs::path file = downloads_file_path(dir.path());
  // The odd spacing makes a rewrite visible, since a save of an empty list would leave exactly
  // "[]".
  write_file(file, " []  \n");
  EXPECT_TRUE(load_downloads(file, ids).empty());
  EXPECT_EQ(read_file(file), " []  \n");
}

// One bad record costs the whole list, not just itself: nothing is returned, and the original
// bytes survive under the ".broken" name.
TEST_F(ListFixture, MissingRequiredMemberFailsTheWholeFile) {
  const fs::path file = install("missing_reason.json");
  const std::string before = read_file(file);
  EXPECT_TRUE(load_downloads(file, ids).empty());
  EXPECT_NE(log.text().find("ERROR downloads load failed: missing field `reason`"), std::string::npos) << log.text();
  // Kept aside, out of the way of the next save.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(read_file(fs::path(file.string() + ".broken")), before);
}

// A record may also be written as an array of its values in order. This one has 8 where 12 are
// needed, and the error names the record type and the count.
TEST_F(ListFixture, ShortArrayFormNamesTheRecord) {
  const fs::path file = downloads_file_path(dir.path());
  write_file(file, R"([[1, "u", "n", "p", 0, -1, 0, "completed"]])");
  EXPECT_TRUE(load_downloads(file, ids).empty());
  EXPECT_NE(log.text().find("struct DlEntry with 12 elements"), std::string::npos);
}

// A repeated member is refused outright; neither of the two ids is silently preferred.
TEST_F(ListFixture, DuplicateMemberFailsTheFile) {
  const fs::path file = downloads_file_path(dir.path());
  write_file(file, R"([{"id": 1, "id": 2, "url": "", "name": "", "path": "", "bytes": 0, "total": -1,
                        "speed": 0, "state": "completed", "reason": ""}])");
  EXPECT_TRUE(load_downloads(file, ids).empty());
  EXPECT_NE(log.text().find("duplicate field `id`"), std::string::npos);
}

TEST_F(ListFixture, RenumbersZeroAndRepeatedIds) {
  const fs::path file = install("renumber.json");
  const auto list = load_downloads(file, ids);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, 9u);
  EXPECT_EQ(list[1].id, 7u);
  EXPECT_EQ(list[2].id, 10u);
  EXPECT_EQ(list[3].id, 11u);
  // The counter ends one past the highest id in use: 9, 7, 10 and 11 give 12, so a new download
  // can't clash with a loaded one.
  EXPECT_EQ(ids.take(), 12u);
  // The file was rewritten with the new ids.
  DownloadIds again;
  // Equality after a second load with a new counter proves the new ids reached the disk and are
  // stable, with no further renumbering.
  const auto reread = load_downloads(file, again);
  EXPECT_EQ(reread, list);
}

TEST_F(ListFixture, DropsLiveEntriesAndFillsEndTimes) {
  const fs::path file = install("cleanup.json");
  const auto list = load_downloads(file, ids);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "done.txt");
  EXPECT_EQ(list[0].finished, 900u);  // created taken as the end time
  EXPECT_EQ(list[0].tab, 0u);
  EXPECT_EQ(list[1].name, "old.txt");
  EXPECT_EQ(list[1].created, 0u);
  EXPECT_EQ(list[1].finished, 0u);  // no creation time: nothing to take
  EXPECT_EQ(list[2].name, "arr.txt");
  EXPECT_EQ(list[2].state, "interrupted");
  EXPECT_EQ(ids.peek(), 7u);
  // The cleaned list is also saved, so the dropped entries and members the reader doesn't know are
  // gone from the file too.
  const std::string saved = read_file(file);
  EXPECT_EQ(saved.find("progress"), std::string::npos);
  EXPECT_EQ(saved.find("unknown_member"), std::string::npos);
}

// Name, path and address are changed together so they keep agreeing, while the folder and a query
// such as "?sig=1" stay as they were. Entries 5 and 6 guard against a plain text replacement,
// which would damage them.
TEST_F(ListFixture, RenamesOnlyOldInstallerEntries) {
  const fs::path file = install("installers.json");
  const auto list = load_downloads(file, ids);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].name, "LUMRA-Setup-1.3.2.exe");
  EXPECT_EQ(list[0].path, "/d/LUMRA-Setup-1.3.2.exe");
  EXPECT_EQ(list[0].url, "https://rel.example/v/LUMRA-Setup-1.3.2.exe?sig=1");
  EXPECT_EQ(list[1].name, "LumraSetup-1.3.2.exe");
  EXPECT_EQ(list[1].url, "https://rel.example/LumraSetup-1.3.2.exe");
  EXPECT_EQ(list[2].name, "LUMRA-1.3.2.zip");
  EXPECT_EQ(list[2].path, "/d/LUMRA-1.3.2.zip");
  EXPECT_EQ(list[3].name, "LUMRA-Setup-1.3.2.exe");
  EXPECT_EQ(list[4].name, "LUMRA-Setup-beta.exe");
  // Not installers: names, folders and addresses that merely contain the prefix.
  EXPECT_EQ(list[5].name, "LUMRA-notes-2.txt");
  EXPECT_EQ(list[5].path, "/home/u/LUMRA-7/LUMRA-notes-2.txt");
  EXPECT_EQ(list[5].url, "https://notes.example/LUMRA-2/LUMRA-notes-2.txt");
  EXPECT_EQ(list[6].path, "/d/LUMRA-1.0.zip.d/pack.zip");
  EXPECT_EQ(list[6].url, "https://mirror.example/LUMRA-1.0/pack.zip");
}

TEST_F(ListFixture, SavedFileMatchesTheGoldenText) {
  // The values are given by position, so reordering the members of DlEntry would change their
  // meaning here.
  std::vector<DlEntry> list = {
      {3, "https://h/a.pdf", "a.pdf", "/home/u/Downloads/LUMRA/a.pdf", 2048, 2048, 0, "completed", "", 5, 1700000000,
       1700000009},
      {4, "https://h/x.exe", "x.exe", "/home/u/Downloads/LUMRA/x.exe", 0, -1, 0, "canceled",
       "исполняемый файл .exe", 5, 1700000010, 1700000011},
  };
  // The "profiles/work" folders don't exist yet, so the save has to create them.
  const fs::path file = downloads_file_path(dir.path() / "profiles" / "work");
  ASSERT_TRUE(save_downloads(file, list));
  EXPECT_EQ(read_file(file), read_file(fixture("golden_saved.json")));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  DownloadIds again;
  // Both entries have unique nonzero ids, a final state and an end time, so the load has nothing
  // to repair and must return them unchanged.
  EXPECT_EQ(load_downloads(file, again), list);
}

TEST_F(ListFixture, EmptyListIsWrittenAsBrackets) {
  const fs::path file = downloads_file_path(dir.path());
  ASSERT_TRUE(save_downloads(file, {}));
  EXPECT_EQ(read_file(file), "[]");
}

TEST_F(ListFixture, EachProfileKeepsItsOwnFile) {
  const fs::path default_file = downloads_file_path(dir.path());
  const fs::path work_file = downloads_file_path(dir.path() / "profiles" / "work");
  ASSERT_TRUE(save_downloads(default_file, {{1, "u", "a", "p", 0, -1, 0, "completed", "", 0, 0, 0}}));
  // Saving an empty list for one profile must not clear the other's, which still loads its single
  // entry below.
  ASSERT_TRUE(save_downloads(work_file, {}));
  DownloadIds a;
  DownloadIds b;
  EXPECT_EQ(load_downloads(default_file, a).size(), 1u);
  EXPECT_TRUE(load_downloads(work_file, b).empty());
}

TEST_F(ListFixture, SaveFailureIsLoggedAndReturned) {
  const fs::path file = downloads_file_path(dir.path());
  // A folder at the target path makes the write fail whatever rights the test runs with.
  fs::create_directories(file);  // a folder where the file should be
  EXPECT_FALSE(save_downloads(file, {}));
  EXPECT_NE(log.text().find("WARN  downloads save write failed: "), std::string::npos);
}

}  // namespace
}  // namespace lumra::downloads
