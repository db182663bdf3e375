// Reading other browsers' profiles from fixtures the test builds: SQLite
// files with the browsers' table layouts and a JSON bookmark file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/sqlite.hpp"
#include "import/profile_reader.hpp"
#include "support/temp_dir.hpp"

namespace lumra::import {
namespace {

namespace fs = std::filesystem;
using storage::Bookmark;
using storage::HistoryEntry;
using testing::TempDir;
using testing::write_file;

// Builds small browser profiles in temporary folders, reads them with read_browser_profile and
// compares the bookmarks, history and warnings that come out. The helpers first create SQLite
// files with the Chromium or Mozilla tables; further tests call the rules for entries, times,
// private copies and merging directly. Times are judged against this fixed "now", so results do
// not depend on the clock. A second temporary folder receives the reader's working copies, and
// several tests end by checking that it is empty again.
constexpr std::uint64_t kNow = 1'700'000'000;
// Chromium counts microseconds from 1601, not 1970. The gap is 11644473600 seconds, here times
// 1000000.
constexpr std::int64_t kChromeEpochShiftUs = 11644473600000000;

// Turns Unix seconds into Chromium's visit time: 1000 becomes 1000000000 plus the shift,
// 11644474600000000. The cast comes first, so the sum is done in signed 64-bit numbers like the
// column it fills.
std::int64_t chrome_us(std::uint64_t unix_seconds) {
  return static_cast<std::int64_t>(unix_seconds) * 1000000 + kChromeEpochShiftUs;
}

// The caller owns the connection and so decides when it closes. Some tests end a block to close it
// before the profile is read; the write-ahead log test needs it open during the read.
base::Database open_db(const fs::path& p) {
  auto db = base::Database::open(p, base::sqlite_open::read_write | base::sqlite_open::create);
  EXPECT_TRUE(db.has_value());
  return std::move(*db);
}

// A row for either browser. A missing title is stored as NULL. The time is in the browser's own
// unit: microseconds since 1601 for Chromium, since 1970 for Mozilla.
struct Visit {
  std::string url;
  std::optional<std::string> title;
  std::int64_t time;
};

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void chromium_history(base::Database& db, const std::vector<Visit>& rows) {
  ASSERT_TRUE(db.execute_batch("CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
                               "visit_count INTEGER DEFAULT 0, last_visit_time INTEGER NOT NULL)"));
  for (const auto& r : rows) ASSERT_TRUE(db.execute("INSERT INTO urls(url, title, last_visit_time) VALUES(?1, ?2, ?3)",
                                                    r.url, r.title, r.time));
}

// Fills both Mozilla tables. A bookmark there holds no address, only the id of a row in
// moz_places, so each marked address must also be listed among the visits.
void places(base::Database& db, const std::vector<Visit>& visits, const std::vector<std::pair<std::string, std::optional<std::string>>>& marks) {
  ASSERT_TRUE(db.execute_batch(
      "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, last_visit_date INTEGER);"
      "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, title LONGVARCHAR);"));
  // Time 0 stands for a place never visited and is stored as NULL. The Chromium helper writes 0 as
  // it is, since its column is NOT NULL.
  for (const auto& v : visits)
    ASSERT_TRUE(db.execute("INSERT INTO moz_places(url, title, last_visit_date) VALUES(?1, ?2, ?3)", v.url, v.title,
                           v.time == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(v.time)));
  // Type 2 is a folder and type 1 a bookmark. This row goes in first to get id 1, which the
  // bookmarks below name as their parent. The reader must not return it as a bookmark.
  ASSERT_TRUE(db.execute("INSERT INTO moz_bookmarks(type, fk, parent, title) VALUES(2, NULL, 0, 'menu')"));
  for (const auto& [url, title] : marks) {
    auto id = db.query_int64("SELECT id FROM moz_places WHERE url = ?1", url);
    ASSERT_TRUE(id.has_value()) << url;
    ASSERT_TRUE(db.execute("INSERT INTO moz_bookmarks(type, fk, parent, title) VALUES(1, ?1, 1, ?2)", *id, title));
  }
}

bool empty_folder(const fs::path& p) { return fs::is_empty(p); }

// Checks clean_entry, which either refuses an entry or returns it tidied. An empty want_url means
// refused, and the title is then not looked at.
TEST(EntryRule, AddressesAndTitles) {
  struct Case {
    std::string url, title;
    std::optional<std::string> want_url, want_title;
  };
  // 15 characters plus 2485 make 2500, which must be cut to the first 2000.
  const std::string long_url = "https://a.test/" + std::string(2485, 'x');
  std::string title400;
  // This letter takes two bytes in UTF-8. The expected 300 letters are 600 bytes, so the title
  // limit has to count characters; a limit in bytes would keep only 150.
  for (int i = 0; i < 400; ++i) title400 += "ж";
  std::string title300;
  for (int i = 0; i < 300; ++i) title300 += "ж";
  const std::vector<Case> cases = {
      {"HTTPS://A.TEST/", "t", std::nullopt, std::nullopt},
      {"  https://a.test/", "   ", "  https://a.test/", "  https://a.test/"},
      {"https://", "t", "https://", "t"},
      {"http://", "t", "http://", "t"},
      {"http:/", "t", std::nullopt, std::nullopt},
      {"javascript:alert(1)", "t", std::nullopt, std::nullopt},
      {"ftp://a.test/", "t", std::nullopt, std::nullopt},
      {long_url, " T ", long_url.substr(0, 2000), "T"},
      {"https://a.test/", title400, "https://a.test/", title300},
  };
  for (const auto& c : cases) {
    auto e = clean_entry(c.url, c.title);
    ASSERT_EQ(e.has_value(), c.want_url.has_value()) << c.url;
    if (!e) continue;
    EXPECT_EQ(e->url, *c.want_url);
    EXPECT_EQ(e->title, *c.want_title);
  }
}

TEST(EntryRule, VisitTimes) {
  EXPECT_EQ(chromium_seconds(chrome_us(1000)), 1000u);
  EXPECT_EQ(chromium_seconds(chrome_us(0) - 5), 0u);  // before 1970
  // Taking the shift away from the lowest value would overflow, so this input must be caught
  // before or during the subtraction and give 0.
  EXPECT_EQ(chromium_seconds(std::numeric_limits<std::int64_t>::min()), 0u);
  EXPECT_EQ(mozilla_seconds(5'000'000), 5u);
  EXPECT_EQ(mozilla_seconds(0), 0u);
  EXPECT_EQ(mozilla_seconds(-7), 0u);
  // A time of 0 and a time in the future both become "now"; an older time is kept as it is.
  EXPECT_EQ(stored_ts(0, kNow), kNow);
  EXPECT_EQ(stored_ts(kNow + 50, kNow), kNow);
  EXPECT_EQ(stored_ts(12, kNow), 12u);
}

TEST(ChromiumProfile, BookmarksFileAndHistoryDatabase) {
  TempDir profile;
  TempDir tmp;
  write_file(profile / "Bookmarks", R"J({"checksum":"x","roots":{
    "other":{"type":"folder","children":[{"type":"url","name":"Other","url":"https://o.test/"}]},
    "bookmark_bar":{"type":"folder","children":[
      {"type":"url","name":"  ","url":"https://a.test/"},
      {"type":"url","name":"Skipped","url":"javascript:alert(1)"},
      {"type":"url","name":"With kids","url":"https://k.test/","children":[{"type":"url","url":"https://kid.test/"}]},
      {"children":[{"type":"url","name":"Deep","url":"https://deep.test/"}]},
      {"type":"url","name":"Again","url":"HTTPS://A.test/x"},
      {"type":"url","name":"Dup","url":"https://A.TEST/"},
      {}, 5, "text"]}}})J");
  {
    auto db = open_db(profile / "History");
    // Three of the seven rows survive. "NEW.test" at 800 loses to its twin at 900, the capital
    // scheme and the ftp address are refused, and time 0 is not read. The missing title becomes
    // the address.
    chromium_history(db, {{"https://new.test/", "New", chrome_us(900)},
                          {"https://NEW.test/", "Older copy", chrome_us(800)},
                          {"https://old.test/", std::nullopt, chrome_us(100)},
                          {"https://future.test/", "F", chrome_us(kNow + 1000)},
                          {"HTTPS://CAPS.TEST/", "caps", chrome_us(500)},
                          {"ftp://x.test/", "ftp", chrome_us(500)},
                          {"https://zero.test/", "z", 0}});
  }
  // The three flags are mozilla, bookmarks and history. The first picks the file layout, the other
  // two the parts to read.
  const ImportSource s{"chrome", "Google Chrome", profile.path(), false, true, true};
  auto data = read_browser_profile(s, kNow, tmp.path());
  ASSERT_TRUE(data.has_value()) << data.error();
  // "bookmark_bar" before "other"; folders walked in place; the url node's
  // children ignored; the case-twin of an earlier address dropped.
  EXPECT_EQ(data->bookmarks, (std::vector<Bookmark>{{"https://a.test/", "https://a.test/"},
                                                    {"https://k.test/", "With kids"},
                                                    {"https://deep.test/", "Deep"},
                                                    {"https://o.test/", "Other"}}));
  // Oldest first; the newest visit of a case-twin wins; a future visit is
  // "now"; rows without a visit time are not read.
  EXPECT_EQ(data->history, (std::vector<HistoryEntry>{{"https://old.test/", "https://old.test/", 100},
                                                      {"https://new.test/", "New", 900},
                                                      {"https://future.test/", "F", kNow}}));
  EXPECT_TRUE(data->warnings.empty());
  EXPECT_TRUE(empty_folder(tmp.path()));
}

// A bookmark file of any size gives at most as many bookmarks as a Mozilla
// profile may: the walk stops there.
TEST(ChromiumProfile, BookmarksStopAtTheReadCap) {
  TempDir profile;
  TempDir tmp;
  std::string children;
  // Three more than the cap, followed by one bookmark under "other". The result must end at index
  // cap - 1, so neither the three extra ones nor the later folder may appear.
  for (std::size_t i = 0; i < kBookmarkReadCap + 3; ++i)
    children += std::string(i ? "," : "") + R"({"type":"url","name":"B","url":"https://b.test/)" + std::to_string(i) + "\"}";
  write_file(profile / "Bookmarks", R"({"roots":{"bookmark_bar":{"type":"folder","children":[)" + children +
                                        R"(]},"other":{"children":[{"type":"url","name":"O","url":"https://o.test/"}]}}})");
  const ImportSource s{"chrome", "Google Chrome", profile.path(), false, true, false};
  auto data = read_browser_profile(s, kNow, tmp.path());
  ASSERT_TRUE(data.has_value()) << data.error();
  ASSERT_EQ(data->bookmarks.size(), kBookmarkReadCap);
  EXPECT_EQ(data->bookmarks.back().url, "https://b.test/" + std::to_string(kBookmarkReadCap - 1));
}

// A part that fails is a warning as long as the other part gave entries. If nothing was read at
// all, the failures become the error of the whole call.
TEST(ChromiumProfile, PartFailuresBecomeWarnings) {
  TempDir tmp;
  {
    // Damaged bookmarks, good history: entries plus a warning.
    TempDir profile;
    write_file(profile / "Bookmarks", "{\"roots\": ");
    auto db = open_db(profile / "History");
    chromium_history(db, {{"https://h.test/", "H", chrome_us(10)}});
    auto data = read_browser_profile({"c", "C", profile.path(), false, true, true}, kNow, tmp.path());
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->history.size(), 1u);
    EXPECT_EQ(data->warnings, std::vector<std::string>{"закладки: файл закладок повреждён"});
  }
  {
    // A "History" that is no database and a file without roots: one failure.
    TempDir profile;
    // Valid JSON without "roots" is not a failure but simply holds no bookmarks, which is why the
    // error below starts with the history part.
    write_file(profile / "Bookmarks", "{\"version\": 1}");
    write_file(profile / "History", std::string(4096, 'z'));
    auto data = read_browser_profile({"c", "C", profile.path(), false, true, true}, kNow, tmp.path());
    ASSERT_FALSE(data.has_value());
    EXPECT_TRUE(data.error().starts_with("история: не читается история: ")) << data.error();
  }
  {
    // A vanished profile: both parts fail, bookmarks first.
    TempDir profile;
    // Here both failures are reported in a single text, joined by "; ".
    auto data = read_browser_profile({"c", "C", profile / "gone", false, true, true}, kNow, tmp.path());
    ASSERT_FALSE(data.has_value());
    EXPECT_TRUE(data.error().starts_with("закладки: не читается файл закладок: ")) << data.error();
    EXPECT_NE(data.error().find("; история: не удалось скопировать базу "), std::string::npos) << data.error();
  }
  EXPECT_EQ(read_browser_profile({"c", "C", tmp.path(), false, false, false}, kNow, tmp.path()).error(),
            "в профиле нет закладок и истории");
  // The cases above share this folder, so one check at the end shows that failed reads remove
  // their copies too.
  EXPECT_TRUE(empty_folder(tmp.path()));
}

TEST(MozillaProfile, PlacesDatabase) {
  TempDir profile;
  TempDir tmp;
  {
    auto db = open_db(profile / "places.sqlite");
    places(db,
           {{"https://a.test/", "Place A", 3'000'000}, {"https://b.test/", std::nullopt, 2'000'000},
            {"http://c.test/", "C", 0}, {"https://A.test/", "twin", 1'000'000}, {"place:sort=8", "q", 5'000'000}},
           {{"https://a.test/", "Mark A"}, {"https://b.test/", std::nullopt}, {"place:sort=8", "Smart"}});
  }
  auto data = read_browser_profile({"firefox", "Firefox", profile.path(), true, true, true}, kNow, tmp.path());
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->bookmarks, (std::vector<Bookmark>{{"https://a.test/", "Mark A"}, {"https://b.test/", "https://b.test/"}}));
  EXPECT_EQ(data->history,
            (std::vector<HistoryEntry>{{"https://b.test/", "https://b.test/", 2}, {"https://a.test/", "Place A", 3}}));
  EXPECT_TRUE(empty_folder(tmp.path()));
}

// A browser that is running keeps its newest rows in the "-wal" file; the
// copy must carry it or those rows are lost.
TEST(MozillaProfile, RowsThatLiveOnlyInTheWriteAheadLog) {
  TempDir profile;
  TempDir tmp;
  // Stays open until the test ends: SQLite moves the log into the main file and deletes it when
  // the last connection closes.
  auto db = open_db(profile / "places.sqlite");
  ASSERT_TRUE(db.pragma_update("journal_mode", "WAL"));
  // Turns automatic checkpoints off, which keeps the rows in the log.
  ASSERT_TRUE(db.pragma_update("wal_autocheckpoint", "0"));
  places(db, {{"https://wal.test/", "In the log", 4'000'000}}, {{"https://wal.test/", "Logged mark"}});
  ASSERT_TRUE(fs::exists(profile.path().string() + "/places.sqlite-wal"));
  // Without a filled log the read below could succeed from the main file alone and prove nothing.
  ASSERT_GT(fs::file_size(profile.path().string() + "/places.sqlite-wal"), 0u);

  auto data = read_browser_profile({"firefox", "Firefox", profile.path(), true, true, true}, kNow, tmp.path());
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->bookmarks, (std::vector<Bookmark>{{"https://wal.test/", "Logged mark"}}));
  EXPECT_EQ(data->history, (std::vector<HistoryEntry>{{"https://wal.test/", "In the log", 4}}));
  EXPECT_TRUE(empty_folder(tmp.path()));
}

TEST(PrivateCopies, FreshOwnerOnlyFolderRemovedAfterwards) {
  TempDir tmp;
  fs::path first_path;
  {
    // Two folders under the same parent must get different names, so reads that overlap cannot mix
    // their copies.
    auto a = PrivateCopyDir::make(tmp.path());
    auto b = PrivateCopyDir::make(tmp.path());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    struct stat st{};
    ASSERT_EQ(::stat(a->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(a->path().parent_path(), tmp.path());
    // Puts a file inside, so the removal has to deal with a folder that is not empty.
    write_file(a->path() / "0.sqlite", "copy");
    // Copied out while the object still lives; the end of this block destroys it and with it the
    // folder.
    first_path = a->path();
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(empty_folder(tmp.path()));
  // A missing parent is not created; the call fails instead.
  EXPECT_FALSE(PrivateCopyDir::make(tmp / "missing").has_value());
}

TEST(Merge, AddsOnlyNewAddressesAndKeepsTheNewest2000) {
  storage::Store store;
  store.bookmarks = {{"https://a.test/", "A"}};
  // Times run from 1000 to 2989. With 30 new entries the list reaches 2020, so the cap of 2000
  // removes times 1000 to 1019.
  for (std::uint64_t i = 0; i < 1990; ++i) store.history.push_back({"https://h.test/" + std::to_string(i), "", 1000 + i});
  ImportedData data;
  data.bookmarks = {{"https://A.TEST/", "case twin"}, {"https://b.test/", "B"}};
  for (std::uint64_t i = 0; i < 30; ++i) data.history.push_back({"https://n.test/" + std::to_string(i), "", 5000 + i});
  data.history.push_back({"https://H.test/5", "twin", 9999});
  const MergeCounts counts = merge_imported(store, data);
  EXPECT_EQ(counts.bookmarks, 1u);
  EXPECT_EQ(counts.history, 30u);
  EXPECT_EQ(store.bookmarks.back().url, "https://b.test/");
  ASSERT_EQ(store.history.size(), 2000u);
  EXPECT_EQ(store.history.front().ts, 1020u);  // the 20 oldest are gone
  EXPECT_EQ(store.history.back().url, "https://n.test/29");
  EXPECT_EQ(import_status("Firefox", counts, {}), "Firefox: +1 закладок, +30 истории.");
  EXPECT_EQ(import_status("X", {}, {"закладки: a", "история: b"}), "X: +0 закладок, +0 истории. Не удалось: закладки: a; история: b.");
  // The same data again adds nothing.
  EXPECT_EQ(merge_imported(store, data).bookmarks + merge_imported(store, data).history, 0u);
}

// A wider rule than clean_entry: file addresses, a capital scheme and a leading space all pass
// here, whereas clean_entry refuses the capital scheme.
TEST(FileAddresses, WebAndFileOnly) {
  for (const char* ok : {"https://a.test/", "http://a.test/", "file:///home/x.html", "HTTPS://A.TEST/", " https://a/"})
    EXPECT_TRUE(is_file_entry_address(ok)) << ok;
  for (const char* bad : {"javascript:alert(1)", "data:text/html,x", "", "ftp://a/", "lumra://settings", "about:blank"})
    EXPECT_FALSE(is_file_entry_address(bad)) << bad;
}

}  // namespace
}  // namespace lumra::import
