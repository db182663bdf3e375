// The sync file: reading the other side, merging both ways, writing back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "import/sync_file.hpp"
#include "support/temp_dir.hpp"

namespace lumra::import {
namespace {

namespace fs = std::filesystem;
using storage::Bookmark;
using storage::HistoryEntry;
using testing::TempDir;
using testing::write_file;

// A path where no file exists reads as an empty sync file, so a first sync needs no special case;
// other failures come back as an error whose opening words tell their kind.
TEST(SyncFileRead, MissingDamagedForeignAndPartial) {
  TempDir dir;
  auto missing = read_sync_file(dir / "lumra-sync.json");
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->bookmarks.empty() && missing->history.empty());

  struct Case {
    std::string text;
    std::string error_start;  // empty: accepted
  };
  // Two shapes are accepted: an object, and an array giving the members by position. The app name
  // is compared with case, so "lumra" counts as foreign, as does a file without any app. Trailing
  // text, a repeated key, a visit without its time and bookmarks of the wrong type count as
  // damage.
  const std::vector<Case> cases = {
      {R"({"app":"LUMRA","history":[]})", ""},  // no bookmarks member: an empty list
      {R"(["LUMRA", 1, 5, [{"url":"https://a/","title":"A"}]])", ""},
      {R"({"app":"lumra"})", "это не файл синхронизации LUMRA"},
      {R"({"version":1})", "это не файл синхронизации LUMRA"},
      {R"({"app":"LUMRA"} x)", "файл синхронизации повреждён: "},
      {R"({"app":"LUMRA","app":"LUMRA"})", "файл синхронизации повреждён: "},
      {R"({"app":"LUMRA","history":[{"url":"https://a/","title":""}]})", "файл синхронизации повреждён: "},
      {R"({"app":"LUMRA","bookmarks":{}})", "файл синхронизации повреждён: "},
  };
  for (const auto& c : cases) {
    write_file(dir / "lumra-sync.json", c.text);
    auto file = read_sync_file(dir / "lumra-sync.json");
    if (c.error_start.empty()) {
      // The streamed part runs only when the check fails, so error() is not asked of a result that
      // holds a value.
      EXPECT_TRUE(file.has_value()) << c.text << ": " << file.error();
    } else {
      ASSERT_FALSE(file.has_value()) << c.text;
      EXPECT_TRUE(file.error().starts_with(c.error_start)) << file.error();
    }
  }
  // A folder under the asked name does exist, so it must give a read error and not pass for a
  // missing file.
  fs::create_directory(dir / "folder.json");
  auto unreadable = read_sync_file(dir / "folder.json");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error().starts_with("не читается файл: ")) << unreadable.error();
}

TEST(SyncMerge, BothWays) {
  // The entry with an empty address shows that the profile's own odd bookmarks survive a merge,
  // while the same address coming from the file is dropped.
  const std::vector<Bookmark> local_bm = {{"https://a.test/", "Local A"}, {"https://b.test/", ""}, {"", "local empty"}};
  const std::vector<HistoryEntry> local_h = {{"https://a.test/", "a", 10}, {"https://c.test/", "c", 30}};
  SyncFile remote;
  remote.app = "LUMRA";
  // Of these six, A is held and keeps its local title, B only fills an empty title, N and the
  // file: page are new, and the empty and javascript: addresses are refused.
  remote.bookmarks = {{"https://a.test/", "Remote A"}, {"https://b.test/", "Remote B"}, {"https://n.test/", "N"},
                      {"", "empty"}, {"javascript:alert(1)", "bookmarklet"}, {"file:///tmp/x.html", "F"}};
  remote.history = {{"https://a.test/", "other title", 10}, {"https://a.test/", "a", 20}, {"", "", 5},
                    {"javascript:void(0)", "js", 7}, {"https://d.test/", "d", 40}};
  const SyncResult r = merge_sync(local_bm, local_h, remote);
  // Local bookmarks keep their order and new ones follow in the order of the file.
  EXPECT_EQ(r.bookmarks, (std::vector<Bookmark>{{"https://a.test/", "Local A"}, {"https://b.test/", "Remote B"},
                                                {"", "local empty"}, {"https://n.test/", "N"},
                                                {"file:///tmp/x.html", "F"}}));
  // Only N and F count as added; filling B's title does not.
  EXPECT_EQ(r.bookmarks_added, 2u);
  // Visits are the same when address and time agree: a.test at 10 is in both lists and stays once
  // with the local title, while a.test at 20 is a visit of its own. The result runs from newest to
  // oldest.
  EXPECT_EQ(r.file_history, (std::vector<HistoryEntry>{{"https://d.test/", "d", 40}, {"https://c.test/", "c", 30},
                                                      {"https://a.test/", "a", 20}, {"https://a.test/", "a", 10}}));
  // The added visits are a.test at 20 and d.test at 40; c.test was already local.
  EXPECT_EQ(r.history_added, 2u);
}

// The file is another machine's: its titles get the length a page's title
// may have, also where one fills in a local bookmark's empty title; the
// profile's own stay as they are. Progress is told up to the end.
TEST(SyncMerge, TitlesFromTheFileAreCappedAndProgressReachesTheEnd) {
  const std::string latin(400, 'x');
  // Each of these letters takes two bytes in UTF-8, so the 300 kept below are 600 bytes: the cap
  // counts characters, and a cut by bytes would fail here.
  std::string letters;
  for (int i = 0; i < 400; ++i) letters += "ж";
  const std::vector<Bookmark> local_bm = {{"https://own.test/", letters}, {"https://fill.test/", ""}};
  SyncFile remote;
  remote.app = "LUMRA";
  remote.bookmarks = {{"https://fill.test/", letters}, {"https://new.test/", latin}};
  remote.history = {{"https://v.test/", letters, 5}};
  std::vector<std::pair<std::size_t, std::size_t>> told;
  const SyncResult r = merge_sync(local_bm, {}, remote, [&](std::size_t done, std::size_t total) { told.emplace_back(done, total); });
  std::string kept;
  for (int i = 0; i < 300; ++i) kept += "ж";
  EXPECT_EQ(r.bookmarks, (std::vector<Bookmark>{{"https://own.test/", letters}, {"https://fill.test/", kept},
                                                {"https://new.test/", std::string(300, 'x')}}));
  ASSERT_EQ(r.file_history.size(), 1u);
  EXPECT_EQ(r.file_history[0].title, kept);
  // back() on an empty vector is undefined, so the test has to stop here if progress was never
  // told.
  ASSERT_FALSE(told.empty());
  // The file holds two bookmarks and one visit, three items, and the last call must report done
  // equal to total.
  EXPECT_EQ(told.back(), (std::pair<std::size_t, std::size_t>{3, 3}));
}

// The profile holds every bookmark of the file already: each is found
// through the index, the first of equal addresses takes a missing title.
TEST(SyncMerge, ManyHeldBookmarksKeepTheirPlacesAndTakeMissingTitles) {
  std::vector<Bookmark> local_bm;
  SyncFile remote;
  remote.app = "LUMRA";
  // Even entries lack a title and odd ones have their own. At this size, comparing every pair
  // would take up to about 900 million steps.
  for (int i = 0; i < 30000; ++i) {
    local_bm.push_back({"https://b.test/" + std::to_string(i), i % 2 ? "own" : ""});
    remote.bookmarks.push_back({"https://b.test/" + std::to_string(i), "file"});
  }
  // An index that let a later duplicate overwrite the earlier one would send the title here and
  // leave entry 0 empty.
  local_bm.push_back({"https://b.test/0", ""});  // a twin later in the list
  const SyncResult r = merge_sync(local_bm, {}, remote);
  EXPECT_EQ(r.bookmarks_added, 0u);
  ASSERT_EQ(r.bookmarks.size(), local_bm.size());
  EXPECT_EQ(r.bookmarks[0].title, "file");
  EXPECT_EQ(r.bookmarks[1].title, "own");
  EXPECT_EQ(r.bookmarks.back().title, "") << "only the first of equal addresses is filled";
}

// Together there are 12000 visits. All 6000 of the file are newer (100000 to 105999), which leaves
// room for the 4000 newest local ones, times 2000 to 5999; hence the last time is 2000.
TEST(SyncMerge, FileHistoryIsCutToTheNewest10000) {
  std::vector<HistoryEntry> local;
  for (std::uint64_t i = 0; i < 6000; ++i) local.push_back({"https://l/" + std::to_string(i), "", i});
  SyncFile remote;
  for (std::uint64_t i = 0; i < 6000; ++i) remote.history.push_back({"https://r/" + std::to_string(i), "", 100000 + i});
  const SyncResult r = merge_sync({}, local, remote);
  EXPECT_EQ(r.history_added, 6000u);
  ASSERT_EQ(r.file_history.size(), 10000u);
  EXPECT_EQ(r.file_history.front().ts, 105999u);
  EXPECT_EQ(r.file_history.back().ts, 2000u);
}

TEST(SyncWrite, RoundTripAndFailures) {
  TempDir dir;
  // Neither deep nor er exists yet; the write has to create both.
  const fs::path path = dir / "deep/er/lumra-sync.json";
  const SyncFile file{"LUMRA", 1, 77, {{"https://a/", "A"}}, {{"https://a/", "A", 3}}};
  ASSERT_TRUE(write_sync_file(path, file));
  const std::string text = testing::read_file(path);
  EXPECT_TRUE(text.starts_with("{\n  \"app\": \"LUMRA\",\n  \"version\": 1,\n  \"updated\": 77,")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_EQ(read_sync_file(path).value(), file);

  // A plain file stands where a folder is needed, so creating the path fails before anything is
  // written.
  write_file(dir / "plain", "x");
  auto no_folder = write_sync_file(dir / "plain/sub/lumra-sync.json", file);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_TRUE(no_folder.error().starts_with("не создать папку: ")) << no_folder.error();
  // Here the parent folder is fine, but a folder occupies the target name, so the failure comes
  // from the file step and has the other message.
  fs::create_directories(dir / "taken/lumra-sync.json");
  auto no_file = write_sync_file(dir / "taken/lumra-sync.json", file);
  ASSERT_FALSE(no_file.has_value());
  EXPECT_TRUE(no_file.error().starts_with("не записать файл: ")) << no_file.error();
}

TEST(SyncWrite, AReaderOfTheOldFileSeesItWholeAndAFailedWriteKeepsIt) {
  TempDir dir;
  const fs::path path = dir / "lumra-sync.json";
  const SyncFile old_file{"LUMRA", 1, 10, {{"https://old/", "Old"}}, {}};
  ASSERT_TRUE(write_sync_file(path, old_file));
  const std::string old_text = testing::read_file(path);
  // The sync client has the file open while this machine writes it.
  std::ifstream reader(path, std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  const SyncFile new_file{"LUMRA", 1, 20, {{"https://new/", "New"}}, {{"https://new/", "New", 5}}};
  ASSERT_TRUE(write_sync_file(path, new_file));
  // The stream was opened before the second write and is read only after it. Writing into the same
  // file in place would show up here as new or truncated text; replacing the file leaves the open
  // one untouched.
  const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, old_text);
  EXPECT_EQ(read_sync_file(path).value(), new_file);

  // A write that cannot finish (here: past the file size this process may
  // write) leaves the last whole file in place and no temporary file.
  {
    // Going past the limit raises SIGXFSZ, which by default ends the process; when it is ignored,
    // the write call returns an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    rlimit small = before;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked only after the limit and the signal handler are restored,
    // so that test output is not held to 16 bytes.
    const bool written = write_sync_file(path, old_file).has_value();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(read_sync_file(path).value(), new_file);
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
}

// Every writer of the shared file (another profile, this one again) uses a
// temporary name of its own: one never removes or renames the other's
// half-written file.
TEST(SyncFileWrite, TemporaryNamesAreTheWritersOwn) {
  // Only names are computed, so this folder need not exist. Staying in the target's folder matters
  // because a rename cannot cross file systems.
  const fs::path target = "/sync/lumra-sync.json";
  const fs::path a = base::atomic_temp_path(target, base::TempName::unique);
  const fs::path b = base::atomic_temp_path(target, base::TempName::unique);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), target.parent_path());
  EXPECT_EQ(base::unique_temp_writer(a.filename().string()), ::getpid());
  struct Case {
    std::string name;
    std::optional<pid_t> writer;
  };
  // A writer is recognised only with digits, a dash, more digits and the .tmp ending; the first
  // number is the process id. A near miss must give no writer, or another program's file could be
  // taken for ours.
  for (const Case& c : {Case{"lumra-sync.json.4242-7.tmp", 4242}, Case{"store.tmp", std::nullopt},
                        Case{"a.user.js.tmp", std::nullopt}, Case{"x.-7.tmp", std::nullopt},
                        Case{"x.42-.tmp", std::nullopt}, Case{"x.4a-1.tmp", std::nullopt},
                        Case{"lumra-sync.json.4242-7", std::nullopt}}) {
    EXPECT_EQ(base::unique_temp_writer(c.name), c.writer) << c.name;
  }
}

}  // namespace
}  // namespace lumra::import
