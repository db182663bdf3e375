/*
 * Checks that visits and late titles reach both the store's history list and the history table,
 * and what happens once the table refuses a row. Most tests change store_ through visit() or the
 * rename call, then compare list() with rows(), which reads the table over another connection. The
 * two differ by design on a revisit: the list keeps both visits, the table one row per address.
 * After a failed write the run keeps its history in the store file, and a marker tells the next
 * start that the rows are out of date.
 */
#include "storage/history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/main_db_fixture.hpp"
#include "storage/store.hpp"

namespace lumra::storage::test {
namespace {

class HistoryTest : public MainDbTest {
 protected:
  // The base set-up runs first and the database is opened after it. The last test uses MainDbTest
  // directly and so runs without an open database.
  void SetUp() override {
    MainDbTest::SetUp();
    open_slot();
  }
  HistoryChange visit(std::string_view url, std::string_view title, std::uint64_t now) {
    return record_history_visit_in(store_, url, title, now);
  }
  // Gives each row in the same url|title|ts form as list(), so the two compare directly. The other
  // connection sees only committed rows, and the url settles the order of equal times.
  std::vector<std::string> rows() {
    base::Database db = other_connection();
    return column_texts(db, "SELECT url || '|' || title || '|' || ts FROM history ORDER BY ts, url");
  }
  // Keeps the order of the list itself and sorts nothing, so a wrong insertion order shows up.
  std::vector<std::string> list() const {
    std::vector<std::string> out;
    for (const auto& e : store_.history) out.push_back(e.url + "|" + e.title + "|" + std::to_string(e.ts));
    return out;
  }
  Store store_;
};

TEST_F(HistoryTest, InternalAddressesAreNotRecordedByTheirExactPrefix) {
  for (std::string_view url : {"", "about:blank", "data:text/html,x", "blob:https://a.test/1", "lumra://newtab",
                               "fenik://settings", "tannerwolde://x", "chrome-error://chromewebdata/"}) {
    EXPECT_FALSE(visit(url, "t", 100).changed) << url;
  }
  // The prefix match is case-sensitive, so this spelling is recorded as an ordinary address.
  EXPECT_TRUE(visit("ABOUT:blank", "t", 100).changed);
  EXPECT_EQ(list(), (std::vector<std::string>{"ABOUT:blank|t|100"}));
  EXPECT_EQ(rows(), list());
}

TEST_F(HistoryTest, LateRealTitleRenamesTheEntryAndKeepsTheFirstTime) {
  // The new tab placeholder is no real title, so the address stands in until one arrives.
  EXPECT_TRUE(visit("https://a.test/", "Новая вкладка", 100).changed);
  EXPECT_EQ(list(), (std::vector<std::string>{"https://a.test/|https://a.test/|100"}));
  // The address is already the newest entry, so only its title changes. The time stays 100, not
  // 150.
  EXPECT_TRUE(visit("https://a.test/", "Real", 150).changed);
  EXPECT_FALSE(visit("https://a.test/", "Real", 160).changed) << "same title twice changes nothing";
  EXPECT_FALSE(visit("https://a.test/", "", 170).changed);
  EXPECT_EQ(list(), (std::vector<std::string>{"https://a.test/|Real|100"}));
  EXPECT_EQ(rows(), list());
}

TEST_F(HistoryTest, RevisitStandsTwiceInTheListOnceInTheTable) {
  (void)visit("https://a.test/", "A", 100);
  (void)visit("https://b.test/", "B", 200);
  (void)visit("https://A.test/", "A again", 300);
  // The last visit differs from the first only in the case of the host. The list appends it as a
  // third entry because b.test came in between, while the table matches it to the existing row and
  // updates title and time to 300.
  EXPECT_EQ(list(), (std::vector<std::string>{"https://a.test/|A|100", "https://b.test/|B|200",
                                              "https://A.test/|A again|300"}));
  // The row keeps the address form it was stored under.
  EXPECT_EQ(rows(), (std::vector<std::string>{"https://b.test/|B|200", "https://a.test/|A again|300"}));
}

TEST_F(HistoryTest, The2001stVisitDropsTheOldestEntryAndRow) {
  // Visits 0 to 2000 carry times 1000 to 3000. The limit is 2000, so visit 0 goes and the smallest
  // time left is 1001.
  for (std::uint64_t i = 0; i < 2001; ++i) (void)visit("https://s.test/" + std::to_string(i), "t", 1000 + i);
  ASSERT_EQ(store_.history.size(), 2000u);
  EXPECT_EQ(store_.history.front().url, "https://s.test/1");
  EXPECT_EQ(store_.history.back().url, "https://s.test/2000");
  base::Database db = other_connection();
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM history"), 2000);
  EXPECT_EQ(scalar(db, "SELECT MIN(ts) FROM history"), 1001);
}

TEST_F(HistoryTest, LateTitleRenamesListAndRowButNeverFromAPrivateTab) {
  (void)visit("https://old.test/", "Old", 50);
  (void)visit("https://a.test/", "Loading", 100);

  // The last argument marks a private tab, whose title must reach neither the list nor the table.
  EXPECT_FALSE(rename_last_history_entry_in(store_, "https://a.test/", "Secret", true).changed);
  EXPECT_EQ(store_.history.back().title, "Loading");

  EXPECT_FALSE(rename_last_history_entry_in(store_, "https://old.test/", "New", false).changed)
      << "an older page is not the newest entry";
  EXPECT_TRUE(rename_last_history_entry_in(store_, "https://a.test/", "Title", false).changed);
  EXPECT_EQ(list(), (std::vector<std::string>{"https://old.test/|Old|50", "https://a.test/|Title|100"}));
  EXPECT_EQ(rows(), list());
}

TEST_F(HistoryTest, ClearAndRewriteReachTheTable) {
  (void)visit("https://a.test/", "A", 100);
  // nullopt means there is no status to show. The call takes no store, so only the table is
  // checked.
  EXPECT_EQ(clear_history_db(), std::nullopt);
  EXPECT_TRUE(rows().empty());
  const std::vector<HistoryEntry> merged = {{"https://x.test/", "X", 5}, {"https://y.test/", "Y", 6}};
  EXPECT_EQ(rewrite_history_db(merged), std::nullopt);
  EXPECT_EQ(rows(), (std::vector<std::string>{"https://x.test/|X|5", "https://y.test/|Y|6"}));
}

TEST_F(HistoryTest, FailedRowWriteSwitchesTheRunToJsonMode) {
  (void)visit("https://before.test/", "Before", 100);
  refuse_inserts("history");

  // The list accepts the visit although the row failed, so changed is true and the status carries
  // the notice.
  HistoryChange change = visit("https://a.test/", "A", 200);
  EXPECT_TRUE(change.changed);
  EXPECT_EQ(change.status, std::string(kJsonModeStatus));
  EXPECT_EQ(history_place(), HistoryPlace::store_file);
  EXPECT_NE(log().find("ERROR история не записана: disk trouble"), std::string::npos) << log();

  // Later calls log and keep the list, without another toast.
  change = visit("https://b.test/", "B", 300);
  // The switch is announced once; repeating the notice at every visit would flood the user.
  EXPECT_EQ(change.status, std::nullopt);
  EXPECT_EQ(store_.history.size(), 3u);

  // The save now carries the full list, and leaves the marker for the next start.
  EXPECT_NE(save_store_tracked(store_, dir(), "default"), SaveOutcome::failed);
  const std::string file = testing::read_file(dir() / "store.json");
  EXPECT_NE(file.find("https://b.test/"), std::string::npos);
  EXPECT_NE(file.find("https://before.test/"), std::string::npos);
  // Without the marker the next start would prefer the older rows and lose the visits kept only in
  // the file.
  EXPECT_TRUE(fs::exists(dir() / kStaleRowsMarkerName));

  // Another profile's folder has no database of this run to mark.
  testing::TempDir other;
  save_store_tracked(store_, other.path(), "other");
  EXPECT_FALSE(fs::exists(other / std::string(kStaleRowsMarkerName)));
}

TEST_F(MainDbTest, WithoutADatabaseRowOperationsOnlyLog) {
  EXPECT_EQ(add_history_row("https://a.test/", "A", 1), std::nullopt);
  EXPECT_EQ(history_place(), HistoryPlace::store_file);
  // A database that was never opened is not the same as one switched off after a failed write:
  // there is an error in the log but no status for the user.
  EXPECT_FALSE(main_db_switched_off());
  EXPECT_NE(log().find("ERROR история не записана: база не открыта"), std::string::npos) << log();
}

}  // namespace
}  // namespace lumra::storage::test
