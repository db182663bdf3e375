/*
 * Runs whole profile starts on a real folder and checks which source wins for each part of the
 * profile: the database, its backup, the store file, a restore journal or the session file. A test
 * lays out files as an earlier run left them, calls load(), then checks the returned store, the
 * log and what is left on disk. Where a test needs a second start, restart() must come before the
 * next load(), because the database and the profile slots outlive a single load. Damage is told
 * apart from a lock: a damaged file may be replaced from the backup, a busy one is left alone.
 */
#include "storage/load_profile.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "base/damaged_copies.hpp"
#include "storage/bookmarks.hpp"
#include "storage/history.hpp"
#include "storage/main_db_fixture.hpp"
#include "storage/normalize.hpp"
#include "storage/restore_journal.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"

namespace lumra::storage::test {
namespace {

// The expected log lines spell this id out, so changing it means changing them too.
constexpr std::string_view kId = "work";

// Entry i has the time first_ts + i, oldest first: history_of(3, 100) gives times 100, 101 and
// 102. Different starting times let a test tell by the result which source a list came from.
std::vector<HistoryEntry> history_of(int count, std::uint64_t first_ts = 1000) {
  std::vector<HistoryEntry> out;
  for (int i = 0; i < count; ++i) {
    out.push_back({"https://h.test/" + std::to_string(i), "H" + std::to_string(i), first_ts + i});
  }
  return out;
}

std::vector<Bookmark> bookmarks_of(int count, std::string_view prefix = "https://b.test/") {
  std::vector<Bookmark> out;
  for (int i = 0; i < count; ++i) out.push_back({std::string(prefix) + std::to_string(i), "B" + std::to_string(i)});
  return out;
}

// Unlike the history tests, this fixture does not open the database in advance, since opening it
// is part of what load() is tested for.
class LoadProfileTest : public MainDbTest {
 protected:
  // A store file as an older version or a JSON-mode run wrote it: lists in full.
  void write_store(const Store& store, const fs::path& file_name = "store.json") {
    testing::write_file(dir() / file_name, json::to_text(store));
  }
  ProfileLoad load(LoadProfileOptions options = {}) { return load_profile_store_in(dir(), kId, options); }

  // The database of the folder as an earlier run left it, closed again.
  void make_db(const std::vector<HistoryEntry>& history, const std::vector<Bookmark>& bookmarks, const fs::path& path) {
    base::FakeClock clock;
    // The path may be the database or its backup, so a test can prepare either. The connection is
    // local and closes when the function returns. A failed ASSERT here leaves only this helper,
    // and the calling test runs on.
    auto db = open_main_db_at(path, clock);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(bulk_insert_history(*db, history).has_value());
    ASSERT_TRUE(bulk_insert_bookmarks(*db, bookmarks, 5000).has_value());
  }
  // Process end and a new start of the same profile.
  void restart() {
    reset_main_db_for_testing();
    // The slots keep the first value set, so resetting the database alone would leave the next
    // start with the folders of the previous one.
    reset_profile_slots_for_testing();
  }
  // A table name cannot be bound as an SQL parameter, so it is joined into the text; pass fixed
  // names only.
  std::int64_t rows(const std::string& table) {
    base::Database db = other_connection();
    return scalar(db, "SELECT COUNT(*) FROM " + table);
  }
};

TEST_F(LoadProfileTest, FirstStartImportsTheJsonListsIntoANewDatabase) {
  Store old;
  // Times run from 1000 to 3999. The limit of 2000 entries cuts the oldest thousand, which leaves
  // 2000 to 3999.
  old.history = history_of(3000);
  old.bookmarks = bookmarks_of(50);
  write_store(old);

  ProfileLoad loaded = load();
  EXPECT_FALSE(loaded.json_mode);
  ASSERT_EQ(loaded.store.history.size(), 2000u);
  EXPECT_EQ(loaded.store.history.front().ts, 2000u);  // the newest 2000, oldest first
  EXPECT_EQ(loaded.store.history.back().ts, 3999u);
  EXPECT_EQ(loaded.store.bookmarks, old.bookmarks);
  // The count is 2000, not 3000: the surplus never enters the database.
  EXPECT_NE(log().find("INFO  база профиля work создана: импортировано истории 2000, закладок 50"), std::string::npos)
      << log();
  EXPECT_NE(log().find("INFO  база профиля work: истории 2000, закладок 50"), std::string::npos);
  // The lists now live in the database; the file carries them empty.
  auto saved = read_store_file(dir() / "store.json");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->history.empty());
  EXPECT_TRUE(saved->bookmarks.empty());
}

TEST_F(LoadProfileTest, OnlyAnEmptyTableTakesTheJsonList) {
  // The history table has rows and the bookmarks table has none. The choice is made for each table
  // on its own, so history comes from the rows and bookmarks from the file.
  make_db(history_of(3, 100), {}, db_path());
  Store old;
  old.history = history_of(5, 900);
  old.bookmarks = bookmarks_of(2);
  write_store(old);

  ProfileLoad loaded = load();
  EXPECT_EQ(loaded.store.history, history_of(3, 100));
  EXPECT_EQ(loaded.store.bookmarks, old.bookmarks);
}

TEST_F(LoadProfileTest, AfterAnOpenFailureRunTheRowsWinOverTheJsonLists) {
  make_db(history_of(2, 100), bookmarks_of(1), db_path());
  // The file is written without the stale-rows marker. With no marker, a table that has rows wins,
  // even though the times in the file are newer.
  Store json_mode_run;
  json_mode_run.history = history_of(4, 900);
  write_store(json_mode_run);
  EXPECT_EQ(load().store.history, history_of(2, 100));
}

TEST_F(LoadProfileTest, DamagedDatabaseIsSetAsideAndRestoredFromTheBackup) {
  make_db(history_of(4), bookmarks_of(2), backup_path());
  // These bytes have no SQLite header, so the open itself fails and the good copy in the backup is
  // needed.
  testing::write_file(db_path(), std::string(8192, '\x5a'));
  // A log left beside the restored file would belong to the damaged database, so neither of these
  // may stay in place.
  testing::write_file(dir() / "lumra.db-wal", "stray log");
  testing::write_file(dir() / "lumra.db-shm", "stray index");

  ProfileLoad loaded = load();
  EXPECT_FALSE(loaded.json_mode);
  EXPECT_EQ(loaded.store.history, history_of(4));
  EXPECT_EQ(loaded.store.bookmarks, bookmarks_of(2));
  EXPECT_EQ(testing::read_file(dir() / "lumra.db.broken"), std::string(8192, '\x5a'));
  EXPECT_NE(log().find("ERROR lumra.db не открылась: настройка базы: file is not a database"), std::string::npos)
      << log();
  EXPECT_NE(log().find("WARN  база восстановлена из lumra.db.bak"), std::string::npos);

  // A second damage later keeps the first broken file too.
  restart();
  testing::write_file(db_path(), std::string(4096, 'z'));
  // A backup must still be there after the first restore, since a damaged database without one
  // ends in JSON mode.
  EXPECT_FALSE(load().json_mode);
  EXPECT_TRUE(fs::exists(dir() / "lumra.db.broken"));
  EXPECT_TRUE(fs::exists(dir() / "lumra.db.broken-2"));
}

TEST_F(LoadProfileTest, BrokenFileGoesAsideWithItsLogNeverOverAnEarlierOne) {
  // Calls the move directly. Round 1 gets the plain name; round 2 finds it taken and gets "-2",
  // and the contents show that neither file was overwritten.
  for (int round = 1; round <= 2; ++round) {
    testing::write_file(db_path(), "db" + std::to_string(round));
    testing::write_file(dir() / "lumra.db-wal", "wal" + std::to_string(round));
    testing::write_file(dir() / "lumra.db-shm", "shm");
    auto aside = base::move_broken_db_aside(db_path());
    ASSERT_TRUE(aside.has_value());
    const std::string name = round == 1 ? "lumra.db.broken" : "lumra.db.broken-2";
    EXPECT_EQ(aside->filename(), name);
    EXPECT_EQ(testing::read_file(dir() / name), "db" + std::to_string(round));
    // The log can hold rows not yet in the main file, so it is kept under the matching name. For
    // the shm file only its removal is checked, as SQLite can rebuild that index.
    EXPECT_EQ(testing::read_file(dir() / (name + "-wal")), "wal" + std::to_string(round));
    EXPECT_FALSE(fs::exists(db_path()));
    EXPECT_FALSE(fs::exists(dir() / "lumra.db-wal"));
    EXPECT_FALSE(fs::exists(dir() / "lumra.db-shm"));
  }
}

TEST_F(LoadProfileTest, BusyDatabaseIsLeftUntouchedAndTheRunUsesJson) {
  // A usable backup with two entries is present on purpose: a locked database must not be taken
  // for a damaged one and replaced by it.
  make_db(history_of(2), {}, backup_path());
  {
    // A plain file with an unrelated table, made without open_main_db_at. The inner scope closes
    // the connection before the bytes are read for the later comparison.
    auto plain = base::Database::open(db_path(), base::sqlite_open::read_write | base::sqlite_open::create);
    ASSERT_TRUE(plain->execute_batch("CREATE TABLE other(x); INSERT INTO other VALUES(1);").has_value());
  }
  const std::string before = testing::read_file(db_path());
  Store old;
  old.history = history_of(1, 7);
  write_store(old);

  base::Database holder = other_connection();
  // The lock is held through the whole load and released only afterwards, so the open cannot
  // succeed by waiting a little.
  auto lock = holder.begin(base::TransactionKind::exclusive);
  ASSERT_TRUE(lock.has_value());
  ProfileLoad loaded = load();
  lock->rollback();

  EXPECT_TRUE(loaded.json_mode);
  // One entry with time 7 comes from the store file; the backup would have given two.
  EXPECT_EQ(loaded.store.history, old.history);
  EXPECT_EQ(history_place(), HistoryPlace::store_file);
  EXPECT_EQ(testing::read_file(db_path()), before);
  EXPECT_FALSE(fs::exists(dir() / "lumra.db.broken"));
  EXPECT_NE(log().find("ERROR SQLite недоступна для профиля work, работаю на JSON: настройка базы: "),
            std::string::npos)
      << log();
  auto saved = read_store_file(dir() / "store.json");
  EXPECT_EQ(saved->history, old.history) << "JSON mode keeps the lists in the file";
}

TEST_F(LoadProfileTest, DatabaseWithAZeroedTablePageComesBackFromTheBackup) {
  // A file whose first page is sound opens; only reading its tables finds
  // the damage. History must not show empty beside a good backup.
  make_db(history_of(300), bookmarks_of(3), db_path());
  // A leftover log could hold an intact copy of the page zeroed below and hide the damage.
  ASSERT_FALSE(fs::exists(dir() / "lumra.db-wal")) << "the rows are in the file itself";
  fs::copy_file(db_path(), backup_path());
  {
    std::string bytes = testing::read_file(db_path());
    const std::size_t page = 4096;
    ASSERT_GT(bytes.size(), 3 * page);
    // Clears bytes 4096 to 8191. The first 4096 bytes, with the file header, stay intact, so the
    // database still opens and the damage shows only on reading.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page), page, '\0');  // page 2: a table's root
    testing::write_file(db_path(), bytes);
  }

  ProfileLoad loaded = load();
  EXPECT_FALSE(loaded.json_mode);
  // All 300 entries are back, so the load did not settle for the empty or partial list a damaged
  // table could give.
  EXPECT_EQ(loaded.store.history, history_of(300));
  EXPECT_EQ(loaded.store.bookmarks, bookmarks_of(3));
  EXPECT_TRUE(fs::exists(dir() / "lumra.db.broken"));
  EXPECT_NE(log().find("ERROR lumra.db не открылась: чтение базы: database disk image is malformed"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("WARN  база восстановлена из lumra.db.bak"), std::string::npos) << log();
}

TEST_F(LoadProfileTest, DamagedDatabaseWithoutBackupStaysForJsonMode) {
  testing::write_file(db_path(), std::string(4096, 'q'));
  EXPECT_TRUE(load().json_mode);
  // With nothing to restore from, the file stays under its own name and is not moved to a .broken
  // one.
  EXPECT_EQ(testing::read_file(db_path()), std::string(4096, 'q'));
}

TEST_F(LoadProfileTest, MissingDatabaseIsTakenFromTheBackup) {
  // Only the backup exists. This must not be treated as a first start, which would create an empty
  // database beside it.
  make_db(history_of(3), {}, backup_path());
  ProfileLoad loaded = load();
  EXPECT_EQ(loaded.store.history, history_of(3));
  EXPECT_NE(log().find("WARN  lumra.db отсутствовала, восстановлена из lumra.db.bak"), std::string::npos);
}

TEST_F(LoadProfileTest, ChangesOfARunSwitchedToJsonModeSurviveTheRestart) {
  make_db(history_of(2), bookmarks_of(1), db_path());
  ProfileLoad first = load();
  ASSERT_FALSE(first.json_mode);
  // From here inserts into the history table fail, which forces the switch to JSON mode in the
  // middle of a run.
  refuse_inserts("history");
  Store& store = first.store;
  EXPECT_EQ(record_history_visit_in(store, "https://new.test/", "New", 99999).status, std::string(kJsonModeStatus));
  (void)toggle_bookmark_in(store, "https://b.test/0", "");  // removed from the list only
  save_store_tracked(store, dir(), kId);
  // Lifted before the restart because the next start has to write the rows again from the store
  // file.
  allow_inserts("history");

  restart();
  ProfileLoad second = load();
  EXPECT_FALSE(second.json_mode);
  // Two old entries and the new visit make three, and the one bookmark was removed, which leaves
  // none. Both the list and the tables must show this.
  EXPECT_EQ(second.store.history, store.history);
  EXPECT_TRUE(second.store.bookmarks.empty());
  EXPECT_EQ(rows("history"), 3);
  EXPECT_EQ(rows("bookmarks"), 0);
  // If the marker stayed, every later start would again overwrite the rows from the file.
  EXPECT_FALSE(fs::exists(dir() / kStaleRowsMarkerName));
  EXPECT_NE(log().find("база профиля work обновлена из store.json: истории 3, закладок 0"), std::string::npos) << log();
}

// A restore from a backup writes its journal, then the database's lists,
// then "store.json". A crash anywhere before "store.json" lands leaves the
// journal tied to the old file: the next start finishes the restore whole.
TEST_F(LoadProfileTest, ARestoreCutShortByACrashIsFinishedWholeAtTheNextStart) {
  // Two points of the crash: with false only the journal was written, with true the tables already
  // hold the new lists while store.json is still the old one.
  for (const bool rows_written : {false, true}) {
    SCOPED_TRACE(rows_written ? "cut after the database" : "cut after the journal");
    // The previous round still has its database open, so it is let go before the folder is
    // deleted.
    restart();
    fs::remove_all(dir());
    fs::create_directories(dir());
    make_db(history_of(2), bookmarks_of(1), db_path());
    ProfileLoad first = load();
    Store after = first.store;
    after.history = history_of(5);
    after.bookmarks = bookmarks_of(3);
    // Workspaces are not among the lists written to the database here, so finding them after the
    // start proves that the journal itself was applied.
    after.workspaces = {{.id = 1, .name = "Из копии", .icon = "star", .tabs = {{.url = "https://w.test/"}}}};
    // The store named after is never saved to store.json in this test; that missing step is the
    // crash.
    ASSERT_TRUE(write_restore_journal(dir(), after).has_value());
    if (rows_written) {
      // These calls return an error status, so no value means success.
      ASSERT_FALSE(rewrite_bookmarks_db(after.bookmarks).has_value());
      ASSERT_FALSE(rewrite_history_db(after.history).has_value());
    }

    restart();
    ProfileLoad second = load();
    EXPECT_EQ(second.store.history, after.history);
    EXPECT_EQ(second.store.bookmarks, after.bookmarks);
    EXPECT_EQ(second.store.workspaces, after.workspaces);
    EXPECT_EQ(rows("history"), 5);
    EXPECT_EQ(rows("bookmarks"), 3);
    // Removed once finished, so the restore cannot be applied a second time over later changes.
    EXPECT_FALSE(fs::exists(dir() / kRestoreJournalName));
    auto saved = read_store_file(dir() / "store.json");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->workspaces, after.workspaces);
  }
}

// A journal whose restore reached "store.json", or one a failed removal
// left behind while the profile went on saving, is older than the profile:
// it is dropped, never laid over what came after it.
TEST_F(LoadProfileTest, AJournalOlderThanTheStoreFileIsDropped) {
  make_db(history_of(2), bookmarks_of(1), db_path());
  ProfileLoad first = load();
  Store restored = first.store;
  restored.bookmarks = bookmarks_of(4);
  // The journal carries four bookmarks and is tied to store.json as it stands now. The save below
  // changes that file, and from then on the journal no longer matches it.
  ASSERT_TRUE(write_restore_journal(dir(), restored).has_value());
  Store later = first.store;
  later.workspaces = {{.id = 2, .name = "Позже", .icon = "star"}};
  save_store_tracked(later, dir(), kId);

  restart();
  ProfileLoad second = load();
  // One bookmark, not four, shows that nothing of the journal was applied.
  EXPECT_EQ(second.store.bookmarks, bookmarks_of(1));
  EXPECT_EQ(second.store.workspaces, later.workspaces);
  EXPECT_EQ(rows("bookmarks"), 1);
  EXPECT_FALSE(fs::exists(dir() / kRestoreJournalName));
}

TEST_F(LoadProfileTest, StartCleansLeftoversKeepsTheNewestDamagedCopiesAndShowsEveryNotice) {
  Store good;
  good.settings.theme = "light";
  write_store(good, "store.json.bak");
  testing::write_file(dir() / "store.json", "{broken");
  testing::write_file(dir() / "session.json", "[");
  // Each old copy holds its own name as content. The numbers matter: new copies must get one above
  // the highest, so session continues at 5 and store at 10.
  for (const char* old : {"session.json.broken", "session.json.broken-2", "session.json.broken-3", "session.json.broken-4",
                          "store.json.broken-9"}) {
    testing::write_file(dir() / old, old);
  }
  // What writes cut short by a kill leave behind.
  testing::write_file(dir() / "store.tmp", "half a store");
  fs::create_directories(dir() / "userscripts");
  testing::write_file(dir() / "userscripts" / "a.user.js.tmp", "// half a script");
  testing::write_file(dir() / "userscripts" / "a.user.js", "// ==UserScript==");
  // A shared file's temporary file: a running writer's stays (another
  // profile syncing into this folder), a gone writer's goes.
  const std::string live = "lumra-sync.json." + std::to_string(::getpid()) + "-3.tmp";
  testing::write_file(dir() / live, "being written");
  testing::write_file(dir() / "lumra-sync.json.999999999-1.tmp", "left by a crash");

  ProfileLoad loaded = load();
  EXPECT_EQ(loaded.store.settings.theme, "light");
  // Two files were damaged in this start, and the single status text must mention both instead of
  // letting the later notice replace the first.
  ASSERT_TRUE(loaded.status.has_value());
  EXPECT_NE(loaded.status->find("Файл настроек профиля был повреждён"), std::string::npos) << *loaded.status;
  EXPECT_NE(loaded.status->find("Файл сессии повреждён"), std::string::npos) << *loaded.status;

  EXPECT_FALSE(fs::exists(dir() / "store.tmp"));
  EXPECT_FALSE(fs::exists(dir() / "userscripts" / "a.user.js.tmp"));
  EXPECT_TRUE(fs::exists(dir() / live));
  EXPECT_FALSE(fs::exists(dir() / "lumra-sync.json.999999999-1.tmp"));
  EXPECT_TRUE(fs::exists(dir() / "userscripts" / "a.user.js"));
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(dir())) {
    const std::string name = e.path().filename().string();
    if (name.find(".broken") != std::string::npos) copies.push_back(name);
  }
  // Directory order is not defined, so the names are sorted. The sort is by text, which puts "-10"
  // before "-9". Of five session copies the three newest remain; the store file has only two and
  // keeps both.
  std::sort(copies.begin(), copies.end());
  // The damaged files of this start are the newest copies of each file.
  EXPECT_EQ(copies, (std::vector<std::string>{"session.json.broken-3", "session.json.broken-4", "session.json.broken-5",
                                              "store.json.broken-10", "store.json.broken-9"}));
  EXPECT_EQ(testing::read_file(dir() / "session.json.broken-5"), "[");
  EXPECT_EQ(testing::read_file(dir() / "store.json.broken-10"), "{broken");
}

TEST_F(LoadProfileTest, StaleMarkerWithoutAReadableStoreFileLeavesTheRows) {
  make_db(history_of(2), {}, db_path());
  // The marker asks for the rows to be replaced from the store file, but that file is unreadable
  // and has no backup here. Replacing the rows would wipe good history with nothing.
  testing::write_file(dir() / kStaleRowsMarkerName, "");
  testing::write_file(dir() / "store.json", "{broken");
  ProfileLoad loaded = load();
  EXPECT_EQ(loaded.store.history, history_of(2));
  // The marker goes even though it could not be acted on.
  EXPECT_FALSE(fs::exists(dir() / kStaleRowsMarkerName));
}

TEST_F(LoadProfileTest, BrokenStoreFileFallsBackToItsBackup) {
  const fs::path fixture = fs::path(LUMRA_TESTS_DIR) / "fixtures" / "db" / "broken_store";
  // Loading rewrites files in the profile folder, so the fixture is copied and its originals stay
  // as they are.
  for (const auto& entry : fs::directory_iterator(fixture))
    fs::copy_file(entry.path(), dir() / entry.path().filename());
  const std::string backup_before = testing::read_file(dir() / "store.json.bak");

  ProfileLoad loaded = load();
  ASSERT_EQ(loaded.store.history.size(), 2u);
  EXPECT_EQ(loaded.store.history[1].url, "https://example.org/news");
  ASSERT_EQ(loaded.store.bookmarks.size(), 1u);
  EXPECT_EQ(loaded.store.bookmarks[0].title, "Пример");
  EXPECT_NE(log().find("WARN  store.json профиля work не прочитан, восстановлен из резервной копии"), std::string::npos)
      << log();
  // The save that follows the recovery must not turn the broken store.json into the new backup, as
  // that would destroy the only good copy.
  EXPECT_EQ(testing::read_file(dir() / "store.json.bak"), backup_before);
  EXPECT_TRUE(read_store_file(dir() / "store.json").has_value()) << "the final save rewrites store.json";
  EXPECT_EQ(rows("history"), 2);
}

TEST_F(LoadProfileTest, SessionFileTabsWinAndAnOldStoreSessionMovesOut) {
  Store old;
  // The tabs are in the store file and no session file exists yet; the load has to write one.
  old.session = {SessionTab{.url = "https://old.test/"}};
  write_store(old);
  ProfileLoad moved = load();
  EXPECT_EQ(moved.store.session.size(), 1u);
  auto session = read_session_file(dir(), kId);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->tabs[0].url, "https://old.test/");

  restart();
  // Tab 1 keeps an empty address and is dropped, so four tabs become three.
  std::vector<SessionTab> tabs(4);
  tabs[0].url = "https://1.test/";
  tabs[2].url = "https://2.test/";
  tabs[3].url = "https://3.test/";
  ASSERT_TRUE(save_session_file_in(dir(), kId, tabs, 7).has_value());
  ProfileLoad loaded = load();
  ASSERT_EQ(loaded.store.session.size(), 3u);
  // The saved active index 7 is past the end, and the result is 2, the last of the three remaining
  // tabs.
  EXPECT_EQ(loaded.store.session_active, 2u);
}

TEST_F(LoadProfileTest, PerfTraceOnlyWhenAsked) {
  (void)load();
  // Silence is checked first, before a traced load writes such lines.
  EXPECT_EQ(log().find("perf store:"), std::string::npos);
  restart();
  LoadProfileOptions options;
  options.perf_trace = true;
  (void)load(options);
  for (std::string_view step :
       {"read+normalize", "db init", "import", "history", "bookmarks", "counts", "session", "save", "total"}) {
    EXPECT_NE(log().find("INFO  perf store: " + std::string(step) + " "), std::string::npos) << step;
  }
}

}  // namespace
}  // namespace lumra::storage::test

namespace lumra::storage::test {
namespace {

// A title as long as a whole file once stalled every push of the window:
// saved tabs are bounded wherever they come from.
TEST_F(LoadProfileTest, SavedTabTextsAreBoundedWhereverTheyComeFrom) {
  // Each text of this tab is over its limit, and the 80 history entries are over theirs. The text
  // is ASCII, so sizes in bytes equal sizes in characters.
  SessionTab huge;
  huge.url = "https://big.test/" + std::string(5000, 'u');
  huge.title = std::string(1 << 20, 't');
  huge.split_url = "https://split.test/" + std::string(5000, 's');
  huge.split_title = std::string(3000, 'y');
  for (int i = 0; i < 80; ++i) huge.nav_history.push_back("https://nav.test/" + std::to_string(i));
  huge.nav_history[70] = "https://nav.test/" + std::string(5000, 'n');
  // The current entry is also the overlong one, so cutting the list and cutting the text are
  // checked on the same entry.
  huge.nav_pos = 70;

  Store store;
  // The same tab goes in by three routes: a workspace, a saved set and, below, the session file. A
  // limit applied on just one of them would fail the loop.
  store.workspaces = {Workspace{.id = 1, .name = "W", .icon = "work", .tabs = {huge}, .active = 0}};
  store.saved_sets = {SavedSet{.name = "S", .tabs = {huge}, .created = 1}};
  write_store(store);
  ASSERT_TRUE(save_session_file_in(dir(), kId, {huge}, 0));

  const ProfileLoad loaded = load();
  // These pointers refer into loaded, which must stay alive and unchanged while they are used.
  const std::vector<const SessionTab*> tabs = {&loaded.store.session.at(0),
                                               &loaded.store.workspaces.at(0).tabs.at(0),
                                               &loaded.store.saved_sets.at(0).tabs.at(0)};
  for (const SessionTab* tab : tabs) {
    EXPECT_EQ(tab->url, huge.url.substr(0, kTabUrlChars));
    EXPECT_EQ(tab->title.size(), kTabTitleChars);
    EXPECT_EQ(tab->split_url.size(), kTabUrlChars);
    EXPECT_EQ(tab->split_title.size(), kTabTitleChars);
    // The 50 entries that end at the current one; it stays current.
    ASSERT_EQ(tab->nav_history.size(), kTabNavEntries);
    // The 50 entries that end at position 70 start at 70 - 50 + 1 = 21, and the current position
    // becomes 49.
    EXPECT_EQ(tab->nav_history.front(), "https://nav.test/21");
    EXPECT_EQ(tab->nav_pos, kTabNavEntries - 1);
    EXPECT_EQ(tab->nav_history[tab->nav_pos], huge.nav_history[70].substr(0, kTabUrlChars));
  }
}

TEST_F(LoadProfileTest, TitlesAreCutByCharactersNotBytes) {
  SessionTab tab;
  tab.url = "https://ru.test/";
  std::string title;
  // This letter takes two bytes in UTF-8, so a title cut to kTabTitleChars characters is twice
  // that many bytes long. A cut by bytes would keep only half of the letters.
  for (int i = 0; i < 400; ++i) title += "ж";
  tab.title = title;
  ASSERT_TRUE(save_session_file_in(dir(), kId, {tab}, 0));
  EXPECT_EQ(load().store.session.at(0).title, title.substr(0, 2 * kTabTitleChars));
}

}  // namespace
}  // namespace lumra::storage::test
