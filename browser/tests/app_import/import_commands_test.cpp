// The import panel's commands and the sync commands, sent through the App's
// one command handler on the fake backend, against profiles and sync files
// the test builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/housekeeping.hpp"
#include "app/state/view_model.hpp"
#include "base/sqlite.hpp"
#include "import/sync_file.hpp"
#include "platform/system/fake/fake_system.hpp"
#include "storage/bookmarks.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::write_file;

// Microseconds from the start of 1601, where Chromium begins to count time, to the Unix epoch:
// 11,644,473,600 seconds times 1,000,000.
constexpr std::int64_t kChromeEpochShiftUs = 11644473600000000;

// Builds the least a Chromium profile needs for an import: a Bookmarks file with one address in
// the bar and a History database with one visit. An ASSERT in here ends only this helper, not the
// test that called it.
void chromium_profile(const fs::path& dir, const std::string& bookmark_url, const std::string& visit_url) {
  fs::create_directories(dir);
  write_file(dir / "Bookmarks", json{{"roots", {{"bookmark_bar", {{"type", "folder"}, {"children", {
      {{"type", "url"}, {"name", "Imported"}, {"url", bookmark_url}}}}}}}}}.dump());
  auto db = base::Database::open(dir / "History", base::sqlite_open::read_write | base::sqlite_open::create);
  ASSERT_TRUE(db.has_value());
  // Fails when the table already exists, so a caller that wants a second profile in the same
  // folder must delete the first.
  ASSERT_TRUE(db->execute_batch("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, last_visit_time INTEGER)"));
  // The visit is stored as 1,600,000,000 seconds in microseconds plus the shift, which is
  // 13,244,473,600,000,000. The import has to turn it back into 1,600,000,000.
  ASSERT_TRUE(db->execute("INSERT INTO urls(url, title, last_visit_time) VALUES(?1, 'Visit', ?2)", visit_url,
                          std::int64_t{1'600'000'000} * 1000000 + kChromeEpochShiftUs));
}

class ImportCommands : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    auto fake = platform::system::fake::make_fake_system();
    dialogs = fake.dialogs;
    make_app({.system = std::move(fake.services)});
    // Browsers are searched for below this folder, so those installed on the machine running the
    // test do not appear.
    app().imports.home = home.path();
  }
  // An import runs on its own thread: its result is waited for.
  void send(const json& message) {
    commands::handle_chrome_command(app(), message.dump());
    finish_import();
  }
  // The state as the window receives it, for checking the rows of the panel and not just the App's
  // own lists.
  json vm() { return state::build_ui_state(app(), app().bridge, {}); }
  // What the import's thread has posted, once it posted anything (two
  // minutes at most on a loaded machine).
  std::vector<AppEvent> wait_posted() {
    // Polls until something has arrived. After the time limit the result is empty, so callers
    // check its size before they use the first element.
    std::vector<AppEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
      events = posted();
      if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
  }

  TempDir home;
  platform::system::fake::FakeFileDialogs* dialogs = nullptr;
};

TEST_F(ImportCommands, OpeningThePanelScansAndARowImportsOnce) {
  send({{"cmd", "panel"}, {"name", "import"}});
  // Opening the panel is enough to start a scan; the temporary home is still empty.
  EXPECT_EQ(app().status, "Браузеры для импорта не найдены.");
  EXPECT_EQ(vm()["importBrowsers"], json::array());

  chromium_profile(home / ".config/google-chrome/Default", "https://bm.test/", "https://visit.test/");
  fs::create_directories(home / ".mozilla/firefox/x.default-release");
  // Enough for the scan to list a Firefox profile. That the content is no database shows only when
  // the row is imported.
  write_file(home / ".mozilla/firefox/x.default-release/places.sqlite", "not a database");
  // Leaves the panel, so that the next command opens it anew and scans again: none found before,
  // two now.
  send({{"cmd", "panel"}, {"name", ""}});
  send({{"cmd", "panel"}, {"name", "import"}});
  EXPECT_EQ(app().status, "Найдено профилей: 2.");
  const json rows = vm()["importBrowsers"];
  ASSERT_EQ(rows.size(), 2u);
  // The row is compared as a whole, so an extra key would fail the test as well.
  EXPECT_EQ(rows[0], (json{{"id", "chrome"}, {"name", "Google Chrome"},
                           {"profile", (home / ".config/google-chrome/Default").string()},
                           {"bookmarks", true}, {"history", true}}));
  EXPECT_EQ(rows[1]["id"], "firefox");
  EXPECT_FALSE(rows[1].contains("mozilla"));

  app().store.bookmarks = {{"https://own.test/", "Own"}};
  send({{"cmd", "importRun"}, {"id", "chrome"}});
  EXPECT_EQ(app().status, "Google Chrome: +1 закладок, +1 истории.");
  // The user's own bookmark stays first and the imported one is added behind it.
  ASSERT_EQ(app().store.bookmarks.size(), 2u);
  EXPECT_EQ(app().store.bookmarks[1].url, "https://bm.test/");
  ASSERT_FALSE(app().store.history.empty());
  EXPECT_EQ(app().store.history.back().url, "https://visit.test/");
  EXPECT_EQ(app().store.history.back().ts, 1'600'000'000u);
  // The import writes the store itself, without waiting for another change.
  const std::string saved = testing::read_file(storage::profile_dir(app().profile_id) / "store.json");
  EXPECT_NE(saved.find("https://bm.test/"), std::string::npos);

  send({{"cmd", "importRun"}, {"id", "chrome"}});
  // The same profile again brings nothing, because both addresses are already known.
  EXPECT_EQ(app().status, "Google Chrome: +0 закладок, +0 истории.");

  // A database that is no database: both parts fail, nothing changes.
  const auto before = app().store.bookmarks;
  send({{"cmd", "importRun"}, {"id", "firefox"}});
  // The two parts are read separately, and each failure is reported in the same status line,
  // joined by a semicolon.
  EXPECT_TRUE(app().status.starts_with("Firefox: закладки: не читаются закладки Firefox: ")) << app().status;
  EXPECT_NE(app().status.find("; история: не читается история Firefox: "), std::string::npos) << app().status;
  EXPECT_EQ(app().store.bookmarks, before);

  // The browser is removed and the list rebuilt: its row no longer imports.
  fs::remove_all(home / ".config/google-chrome");
  send({{"cmd", "importScan"}});
  EXPECT_EQ(app().status, "Найдено профилей: 1.");
  // The id is looked up in the list from the latest scan. That list no longer has the row, so the
  // answer is the same as for a command without an id.
  send({{"cmd", "importRun"}, {"id", "chrome"}});
  EXPECT_EQ(app().status, "Профиль не найден. Открой список заново.");
  send({{"cmd", "importRun"}});
  EXPECT_EQ(app().status, "Профиль не найден. Открой список заново.");
}

TEST_F(ImportCommands, SyncMergesBothWaysAndKeepsTheProfileHistoryAscending) {
  send({{"cmd", "syncNow"}});
  EXPECT_EQ(app().status, "Сначала выбери папку синхронизации.");

  TempDir folder;
  import::SyncFile remote{"LUMRA", 1, 5, {{"https://remote.test/", "R"}, {"javascript:alert(1)", "js"}}, {}};
  // 2100 entries, newest first, with times from 5000 down to 2901. That is 100 more than the
  // profile keeps.
  for (std::uint64_t i = 0; i < 2100; ++i) remote.history.push_back({"https://r.test/" + std::to_string(i), "", 5000 - i});
  ASSERT_TRUE(import::write_sync_file(folder / "lumra-sync.json", remote));
  app().store.bookmarks = {{"https://local.test/", "L"}};
  // Newer than every entry in the file, so it must end up last in the profile and first in the
  // file.
  app().store.history = {{"https://local.test/", "L", 9000}};
  // The spaces around the path must be removed before it is used; otherwise the file would be
  // looked for in another folder.
  app().store.settings.sync_folder = "  " + folder.path().string() + " ";

  send({{"cmd", "syncNow"}});
  // The script address is not counted, so one bookmark is new. All 2100 history entries count,
  // although some are dropped right afterwards.
  EXPECT_EQ(app().status, "Синхронизировано: +1 закладок, +2100 записей истории. Файл: " +
                              (folder / "lumra-sync.json").string());
  EXPECT_EQ(app().store.bookmarks.size(), 2u);
  // The profile's history: ascending and the newest 2000.
  ASSERT_EQ(app().store.history.size(), 2000u);
  // The profile and the sync file keep opposite orders. Of 2101 entries the profile drops the 101
  // oldest, times 2901 to 3001, and ends with the newest.
  EXPECT_TRUE(std::ranges::is_sorted(app().store.history, {}, &storage::HistoryEntry::ts));
  EXPECT_EQ(app().store.history.back().ts, 9000u);
  // The file: newest first, everything.
  auto written = import::read_sync_file(folder / "lumra-sync.json");
  ASSERT_TRUE(written.has_value());
  // The file is not cut to the profile's limit: 2100 entries plus the local one.
  EXPECT_EQ(written->history.size(), 2101u);
  EXPECT_EQ(written->history.front().ts, 9000u);
  EXPECT_EQ(written->bookmarks.front().url, "https://local.test/");
  EXPECT_EQ(written->bookmarks.size(), 2u);  // the bookmarklet stayed out

  // Valid JSON with the wrong app name is refused before anything is merged, so the bookmarks stay
  // as they were.
  write_file(folder / "lumra-sync.json", R"({"app":"Other"})");
  const auto bookmarks = app().store.bookmarks;
  send({{"cmd", "syncNow"}});
  EXPECT_EQ(app().status, "Синхронизация не удалась: это не файл синхронизации LUMRA");
  EXPECT_EQ(app().store.bookmarks, bookmarks);
}

// The command is back before the file is read: the window goes on while the
// import's thread works, the status line shows its counts, a second import
// waits, and what the profile gained meanwhile survives the result.
TEST_F(ImportCommands, ASyncRunsOnItsOwnThreadWhileTheWindowGoesOn) {
  TempDir folder;
  import::SyncFile remote{"LUMRA", 1, 5, {}, {}};
  for (int i = 0; i < 25000; ++i) remote.bookmarks.push_back({"https://r.test/" + std::to_string(i), "R"});
  ASSERT_TRUE(import::write_sync_file(folder / "lumra-sync.json", remote));
  app().store.settings.sync_folder = folder.path().string();

  // Called directly and not through send(), which would wait for the import and hide the state in
  // between.
  commands::handle_chrome_command(app(), json{{"cmd", "syncNow"}}.dump());
  EXPECT_EQ(app().status, "Синхронизация…");
  // The thread does not touch the profile's list. The result arrives when its event is handled
  // further down.
  EXPECT_TRUE(app().store.bookmarks.empty());
  commands::handle_chrome_command(app(), json{{"cmd", "syncNow"}}.dump());
  EXPECT_EQ(app().status, "Подожди: ещё идёт «Синхронизация».");
  // A change made while the import is under way. The result must be joined to the current list and
  // not simply put in its place.
  app().store.bookmarks.push_back({"https://meanwhile.test/", "M"});

  std::vector<AppEvent> events = wait_posted();
  ASSERT_EQ(events.size(), 1u) << "one report from the thread";
  ASSERT_TRUE(std::holds_alternative<ImportDone>(events[0]));
  // The pass brings the thread's progress into the status line. It has to run before the event is
  // handled, because the final message then replaces the count.
  housekeeping_pass(app());
  EXPECT_EQ(app().status, "Синхронизация: 25000 из 25000…");
  handle_app_event(app(), std::move(events[0]));
  EXPECT_EQ(app().status, "Синхронизировано: +25000 закладок, +0 записей истории. Файл: " +
                              (folder / "lumra-sync.json").string());
  EXPECT_EQ(app().store.bookmarks.size(), 25001u);
  // The profile's own entries come before those from the file, even one added after the sync
  // started.
  EXPECT_EQ(app().store.bookmarks.front().url, "https://meanwhile.test/");
  // Cleared with the result, so that the next import is no longer told to wait.
  EXPECT_FALSE(app().imports.running.has_value());
}

// The profile's main database, as a running program has it.
class ImportCommandsWithDatabase : public ImportCommands {
 protected:
  void SetUp() override {
    ImportCommands::SetUp();
    // The database slot is shared by the whole process. It is emptied here in case something is
    // left in it, and in TearDown so that the next test does not get a database in a deleted
    // folder.
    storage::reset_main_db_for_testing();
    auto db = storage::open_main_db_at(db_dir.path() / "lumra.db", clock);
    ASSERT_TRUE(db.has_value()) << db.error().message;
    ASSERT_TRUE(storage::fill_main_db(std::move(*db)));
  }
  void TearDown() override {
    storage::reset_main_db_for_testing();
    ImportCommands::TearDown();
  }
  std::vector<std::string> bookmark_rows() {
    std::vector<std::string> urls;
    // The read reports failure as a value, so a database error reaches the check below as text.
    auto read = storage::with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
      auto rows = storage::read_bookmark_rows(db);
      if (!rows) return std::unexpected(rows.error());
      for (const auto& b : *rows) urls.push_back(b.url);
      return {};
    });
    EXPECT_TRUE(read.has_value()) << read.error();
    // Sorted, as in bookmark_list(), because the tests compare which addresses are present and not
    // their order.
    std::ranges::sort(urls);
    return urls;
  }
  std::vector<std::string> bookmark_list() {
    std::vector<std::string> urls;
    for (const auto& b : app().store.bookmarks) urls.push_back(b.url);
    std::ranges::sort(urls);
    return urls;
  }
  // Runs the command, changes the lists while its thread works when asked,
  // and then takes the thread's one report.
  void run_meanwhile(const json& message, const std::function<void()>& meanwhile) {
    commands::handle_chrome_command(app(), message.dump());
    // Runs before the report is taken, so the change falls between start and result even if the
    // thread has already finished. An empty function means that nothing changes.
    if (meanwhile) meanwhile();
    std::vector<AppEvent> events = wait_posted();
    ASSERT_EQ(events.size(), 1u) << "one report from the thread";
    handle_app_event(app(), std::move(events[0]));
  }

  TempDir db_dir;
};

// A large import or sync took the window for seconds at its end, merging
// and writing the lists there: the thread merges copies and writes them. A
// bookmark added while it worked survives, in the list and in the database.
TEST_F(ImportCommandsWithDatabase, ImportsAndSyncsMergeAndWriteOnTheirThreadAndKeepWhatWasAddedMeanwhile) {
  chromium_profile(home / ".config/google-chrome/Default", "https://bm.test/", "https://visit.test/");
  send({{"cmd", "importScan"}});
  // Adds to the list and to the database, so the two agree before each import and a later
  // difference comes from the import.
  const auto add = [&](const std::string& url) {
    app().store.bookmarks.push_back({url, "Mine"});
    ASSERT_EQ(storage::add_bookmark_db(url, "Mine"), std::nullopt);
  };
  add("https://own.test/");

  // Nothing changed meanwhile: the list is the thread's, and so are the rows.
  run_meanwhile({{"cmd", "importRun"}, {"id", "chrome"}}, nullptr);
  EXPECT_EQ(app().status, "Google Chrome: +1 закладок, +1 истории.");
  EXPECT_EQ(bookmark_list(), (std::vector<std::string>{"https://bm.test/", "https://own.test/"}));
  EXPECT_EQ(bookmark_rows(), bookmark_list());

  // The old profile has to go, because its History table would make the second build fail. What
  // was imported from it stays in the list.
  fs::remove_all(home / ".config/google-chrome/Default");
  chromium_profile(home / ".config/google-chrome/Default", "https://bm2.test/", "https://visit2.test/");
  run_meanwhile({{"cmd", "importRun"}, {"id", "chrome"}}, [&] { add("https://meanwhile.test/"); });
  EXPECT_EQ(app().status, "Google Chrome: +1 закладок, +1 истории.");
  // Four addresses: the two from before, the new import and the one added while the thread worked.
  // The last would be missing if the thread's copy simply replaced the list.
  EXPECT_EQ(bookmark_list(), (std::vector<std::string>{"https://bm.test/", "https://bm2.test/",
                                                       "https://meanwhile.test/", "https://own.test/"}));
  EXPECT_EQ(bookmark_rows(), bookmark_list());

  TempDir folder;
  import::SyncFile remote{"LUMRA", 1, 5, {{"https://remote.test/", "R"}}, {}};
  ASSERT_TRUE(import::write_sync_file(folder / "lumra-sync.json", remote));
  app().store.settings.sync_folder = folder.path().string();
  run_meanwhile({{"cmd", "syncNow"}}, nullptr);
  // Four from the imports and one from the sync file.
  EXPECT_EQ(bookmark_list().size(), 5u);
  EXPECT_EQ(bookmark_rows(), bookmark_list());
  run_meanwhile({{"cmd", "syncNow"}}, [&] { add("https://during-sync.test/"); });
  // The second sync finds nothing new in the file, so the sixth is the bookmark added during it.
  EXPECT_EQ(bookmark_list().size(), 6u);
  EXPECT_EQ(bookmark_rows(), bookmark_list());
}

TEST_F(ImportCommands, PickingAFolderStoresItAndSyncs) {
  send({{"cmd", "syncPick"}});
  EXPECT_EQ(app().status, "Выбор папки отменён.");
  TempDir folder;
  // A folder that does not exist yet; the sync has to create it before it can write its file
  // there.
  dialogs->answers.push_back(folder / "new");
  app().store.bookmarks = {{"https://local.test/", "L"}};
  send({{"cmd", "syncPick"}});
  // The cancelled request is recorded too, which makes two.
  ASSERT_EQ(dialogs->folder_requests.size(), 2u);
  EXPECT_EQ(dialogs->folder_requests.back().title, "Папка синхронизации LUMRA");
  EXPECT_EQ(app().store.settings.sync_folder, (folder / "new").string());
  // There was no sync file to read, so the profile gains nothing and the local bookmark goes out
  // into the new file.
  EXPECT_TRUE(app().status.starts_with("Синхронизировано: +0 закладок, +0 записей истории.")) << app().status;
  EXPECT_TRUE(fs::exists(folder / "new/lumra-sync.json"));
}

}  // namespace
}  // namespace lumra::app
