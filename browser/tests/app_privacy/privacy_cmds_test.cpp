// Clearing browsing data in an App on the fake engine and a real main
// database: both copies of the history, the engine's clears of the profile's
// route, and the texts the user reads.
#include "app/privacy/binding/privacy_cmds.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "base/sqlite.hpp"
#include "storage/history.hpp"
#include "storage/main_db.hpp"
#include "storage/main_db_slot.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {
namespace {

using Urls = std::vector<std::string>;

// Each test first calls make_app, then seeds the history, sends JSON commands as the UI would, and
// compares the status text, the engine's log of clears and the two copies of the history.
class PrivacyCommands : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The database slot outlives a single test, so it is emptied before this test's database goes
    // in. The file lives in db_dir_, a fixture member that is destroyed only after TearDown has
    // emptied the slot again.
    storage::reset_main_db_for_testing();
    auto db = storage::open_main_db_at(db_dir_.path() / "lumra.db", clock);
    ASSERT_TRUE(db.has_value()) << db.error().message;
    ASSERT_TRUE(storage::fill_main_db(std::move(*db)));
  }
  void TearDown() override { storage::reset_main_db_for_testing(); }

  void seed_history(const Urls& urls) {
    // Timestamps start at 100 again on each call, so entries from separate calls can share one.
    // Across calls it is the position in the list that tells which entry is newer.
    std::uint64_t ts = 100;
    for (const auto& url : urls) {
      app().store.history.push_back({url, "t", ts});
      // The row goes to the database as well as to the list above, because a clear has to empty
      // both and the tests read them separately. An empty optional means the row was added.
      ASSERT_EQ(storage::add_history_row(url, "t", ts), std::nullopt);
      ++ts;
    }
  }
  Urls list() {
    Urls out;
    for (const auto& e : app().store.history) out.push_back(e.url);
    return out;
  }
  Urls rows() {
    Urls out;
    // The callback hands a read error on through its own result, so a failed read shows up as a
    // test failure below and not as an empty history.
    auto read = storage::with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
      auto entries = storage::read_history_rows(db);
      if (!entries) return std::unexpected(entries.error());
      for (const auto& e : *entries) out.push_back(e.url);
      return {};
    });
    EXPECT_TRUE(read.has_value()) << read.error();
    // Sorting makes the comparison independent of the order in which the database returns its
    // rows.
    std::ranges::sort(out);
    return out;
  }
  void send(const std::string& message) { commands::handle_chrome_command(app(), message); }

  testing::TempDir db_dir_;
};

TEST_F(PrivacyCommands, ClearingASiteTakesItsDataAndItsHistoryFromTheListAndTheDatabase) {
  make_app();
  seed_history({"https://a.test/1", "https://sub.a.test/2", "https://b.test/3", "https://a.test/4"});
  open_tab("https://a.test/now");
  // Without a "host" member the command takes the site of the active tab, here a.test.
  send(R"({"cmd":"clearSite"})");
  EXPECT_EQ(app().status, "Данные a.test удалены. История по этому сайту тоже очищена.");
  EXPECT_EQ(views().data_clears(), Urls{"clear site default a.test"});
  EXPECT_EQ(list(), (Urls{"https://sub.a.test/2", "https://b.test/3"}));
  // The rows go too: the next start reads the history from them.
  EXPECT_EQ(rows(), (Urls{"https://b.test/3", "https://sub.a.test/2"}));

  views().site_clear_refused = true;
  send(R"({"cmd":"clearSite"})");
  EXPECT_EQ(app().status, "Не удалось удалить данные a.test.");

  // The engine is still set to refuse, yet the text differs from the one above: a page without a
  // site is turned away before the engine's answer could matter.
  open_tab("lumra://newtab");
  send(R"({"cmd":"clearSite"})");
  EXPECT_EQ(app().status, "У этой страницы нет данных сайта.");
}

TEST_F(PrivacyCommands, ClearByKindReachesTheEngineAndSaysWhatFailed) {
  make_app();
  seed_history({"https://a.test/1"});
  send(R"({"cmd":"clear","what":"cache"})");
  EXPECT_EQ(app().status, "Кэш очищен.");
  send(R"({"cmd":"clear","what":"cookies"})");
  EXPECT_EQ(app().status, "Cookies удалены.");
  // The log line holds the profile's route and the number of the kind: 1 for the cache, 2 for
  // cookies. Neither clear touches the history, as the next check shows.
  EXPECT_EQ(views().data_clears(), (Urls{"clear default 1", "clear default 2"}));
  EXPECT_EQ(list().size(), 1u);

  views().data_clear_refused = platform::kWebsiteCookies;
  send(R"({"cmd":"clear","what":"cookies"})");
  EXPECT_EQ(app().status, "Не удалось удалить cookies.");
  // "all" still clears the history and tries the cache.
  send(R"({"cmd":"clear","what":"all"})");
  EXPECT_EQ(app().status, "История очищена, но не всё удалось удалить.");
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(rows().empty());
  // The last logged clear is the cache, so the refused cookies did not stop the rest of "all".
  EXPECT_EQ(views().data_clears().back(), "clear default 1");
  // Clearing by kind leaves the time of the last clean alone, so it does not postpone the
  // automatic clean. Only cleanNow and the clean at start are seen to stamp it in these tests.
  EXPECT_EQ(app().store.last_clean, 0u);

  seed_history({"https://b.test/1"});
  send(R"({"cmd":"clearHistory"})");
  EXPECT_EQ(app().status, "История очищена.");
  EXPECT_TRUE(rows().empty());
}

TEST_F(PrivacyCommands, CleanNowTakesTheChosenKindsAndStampsTheTime) {
  make_app();
  auto& st = app().store.settings;
  // The kinds are switched off explicitly so that the test does not depend on the default
  // settings. With nothing chosen the command only asks the user to choose, and no time is
  // stamped.
  st.clean_history = st.clean_cache = st.clean_cookies = false;
  send(R"({"cmd":"cleanNow"})");
  EXPECT_EQ(app().status, "Выбери, что чистить: историю, кэш или cookies.");
  EXPECT_EQ(app().store.last_clean, 0u);

  seed_history({"https://a.test/1"});
  st.clean_history = st.clean_cookies = true;
  send(R"({"cmd":"cleanNow"})");
  EXPECT_EQ(app().status, "Очищено: история, cookies.");
  EXPECT_TRUE(rows().empty());
  // The history is the App's own data, so the engine is asked for cookies alone, although two
  // kinds were chosen.
  EXPECT_EQ(views().data_clears(), Urls{"clear default 2"});
  EXPECT_NE(app().store.last_clean, 0u);

  views().data_clear_refused = platform::kWebsiteCookies;
  send(R"({"cmd":"cleanNow"})");
  // The text lists the kinds that were chosen, not the ones that succeeded: the history is named
  // next to the refused cookies.
  EXPECT_EQ(app().status, "Частично очищено: история, cookies. Повтори ещё раз.");
}

TEST_F(PrivacyCommands, TheAutomaticCleanRunsAtStartOnlyWhenDue) {
  AppOptions due;
  due.store.settings.auto_clean = true;
  due.store.settings.auto_clean_days = 3;
  due.store.settings.clean_cache = false;
  due.store.settings.clean_cookies = true;
  // Zero stands for never cleaned, which makes the clean due whatever the period is. It runs
  // inside make_app, before any command is sent.
  due.store.last_clean = 0;
  make_app(std::move(due));
  EXPECT_EQ(views().data_clears(), Urls{"clear default 2"});
  EXPECT_EQ(app().status, "Автоочистка выполнена при запуске.");
  const std::uint64_t stamped = app().store.last_clean;
  EXPECT_NE(stamped, 0u);

  AppOptions recent;
  recent.store.settings.auto_clean = true;
  recent.store.settings.auto_clean_days = 3;
  // Two days have passed out of three, 172'800 seconds against 259'200, so nothing is due. The
  // second make_app starts with an empty log of clears, and the old stamp must survive unchanged.
  recent.store.last_clean = stamped - 2 * 86'400;
  make_app(std::move(recent));
  EXPECT_TRUE(views().data_clears().empty());
  EXPECT_EQ(app().store.last_clean, stamped - 2 * 86'400);
}

TEST_F(PrivacyCommands, TheUsageScanListsWhatTheEngineKeepsForTheRecentSites) {
  make_app();
  send(R"({"cmd":"cleanUsage"})");
  EXPECT_EQ(app().status, "Нет сайтов, по которым можно посчитать место.");
  EXPECT_FALSE(app().protection.site_usage_scanning);

  seed_history({"https://old.test/", "https://b.test/1", "https://c.test/", "https://d.test/"});
  // The active tab and these nineteen sites fill the limit of twenty, so the four sites seeded
  // before them are left out, old.test with its large cache included.
  for (int i = 0; i < 19; ++i) seed_history({"https://n" + std::to_string(i) + ".test/"});
  open_tab("https://www.a.test/now");
  using platform::SiteDataRecord;
  views().site_data = std::vector<SiteDataRecord>{
      {"a.test", platform::kSiteDataCookies, 0},
      {"n3.test", platform::kSiteDataCache, 4096},
      {"n5.test", platform::kSiteDataCache | platform::kSiteDataStorage, 4096},
      {"n7.test", platform::kSiteDataCache, 10},
      {"old.test", platform::kSiteDataCache, 1 << 20},  // the 21st site: not counted
  };
  (void)posted();
  // The events of the setup were taken from the queue just before, so the count below covers this
  // scan alone.
  send(R"({"cmd":"cleanUsage"})");
  EXPECT_EQ(app().status, "Считаю место сайтов…");
  EXPECT_TRUE(app().protection.site_usage_scanning);
  // A second press while the answer is out starts nothing.
  send(R"({"cmd":"cleanUsage"})");
  loop.run_pending();
  auto events = posted();
  // The scan posts one SiteUsage event per site, with or without data. Had the second press
  // started another scan, there would be 40.
  EXPECT_EQ(std::ranges::count_if(events, [](const AppEvent& e) { return std::holds_alternative<SiteUsage>(e); }), 20);
  // Posted events change nothing until they are handed to the App. Handling them fills the rows,
  // drops the sites that hold nothing, and ends the scan.
  for (auto& e : events) handle_app_event(app(), std::move(e));
  EXPECT_FALSE(app().protection.site_usage_scanning);
  EXPECT_EQ(app().status, "Подсчёт места сайтов готов.");
  // Largest first, equal sizes by host; a site with only cookies stays.
  EXPECT_EQ(app().protection.site_usage,
            (std::vector<SiteUsageRow>{{"n3.test", 4096, platform::kSiteDataCache},
                                       {"n5.test", 4096, platform::kSiteDataCache | platform::kSiteDataStorage},
                                       {"n7.test", 10, platform::kSiteDataCache},
                                       {"www.a.test", 0, platform::kSiteDataCookies}}));

  // Clearing one site of the list takes its row, its data and its history.
  seed_history({"https://n5.test/deep"});
  // The host comes in mixed case and is lowered before use, as the status and the engine's log
  // show. No tab has to show this site.
  send(R"({"cmd":"clearSite","host":"N5.test"})");
  EXPECT_EQ(app().status, "Данные n5.test удалены. История по этому сайту тоже очищена.");
  EXPECT_EQ(views().data_clears().back(), "clear site default n5.test");
  EXPECT_EQ(std::ranges::count(list(), std::string("https://n5.test/deep")), 0);
  EXPECT_EQ(std::ranges::count(rows(), std::string("https://n5.test/deep")), 0);
  EXPECT_EQ(app().protection.site_usage.size(), 3u);

  // An engine that cannot answer leaves every site at nothing.
  views().site_data = std::unexpected(std::string("broken"));
  send(R"({"cmd":"cleanUsage"})");
  loop.run_pending();
  for (auto& e : posted()) handle_app_event(app(), std::move(e));
  // The failed answer still ends in a finished scan: with nothing for any site, the three rows
  // left from the previous scan are replaced by an empty list.
  EXPECT_EQ(app().status, "Сайты не занимают заметного места.");
  EXPECT_TRUE(app().protection.site_usage.empty());
}

}  // namespace
}  // namespace lumra::app::test
