/*
 * Checks that the bookmark list in memory and the bookmarks table stay in step. Each test fills
 * store_.bookmarks, usually writes it out with rewrite_bookmarks_db, makes a change, and compares
 * the list with the rows. The rows are read in two ways: rows() uses a second connection and plain
 * SQL, while reread() goes through the program's own reader. The last test makes the table refuse
 * inserts and follows the switch to the JSON store.
 */
#include "storage/bookmarks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/main_db_fixture.hpp"
#include "storage/store.hpp"

namespace lumra::storage::test {
namespace {

class BookmarksTest : public MainDbTest {
 protected:
  // The base fixture has to be ready before the slot is opened.
  void SetUp() override {
    MainDbTest::SetUp();
    open_slot();
  }
  std::vector<std::string> rows() {
    // A separate connection sees only committed data, so a change left in an open transaction
    // would not pass.
    base::Database db = other_connection();
    return column_texts(db, "SELECT url || '|' || title FROM bookmarks ORDER BY added, url");
  }
  std::vector<std::string> list() const {
    std::vector<std::string> out;
    for (const auto& b : store_.bookmarks) out.push_back(b.url + "|" + b.title);
    return out;
  }
  // What a restart would show: the rows read back as the loader does.
  std::vector<Bookmark> reread() {
    // Filled by reference from inside the callback. If the read fails the list stays empty, so the
    // expectation below keeps such a failure from passing as "no bookmarks".
    std::vector<Bookmark> out;
    auto read = with_main_db([&](base::Database& db) -> std::expected<void, std::string> {
      auto rows = read_bookmark_rows(db);
      if (!rows) return std::unexpected(rows.error());
      out = std::move(*rows);
      return {};
    });
    EXPECT_TRUE(read.has_value());
    return out;
  }
  Store store_;
};

TEST_F(BookmarksTest, ToggleTwiceRestoresTheListAndRemovesTheRow) {
  store_.bookmarks = {{"https://keep.test/", "Keep"}};
  // An empty optional means success; otherwise it holds a status text.
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);

  BookmarkToggle on = toggle_bookmark_in(store_, "https://a.test/", "A");
  EXPECT_TRUE(on.changed && on.added);
  EXPECT_EQ(list(), (std::vector<std::string>{"https://keep.test/|Keep", "https://a.test/|A"}));
  EXPECT_EQ(rows(), list());

  BookmarkToggle off = toggle_bookmark_in(store_, "https://a.test/", "A");
  EXPECT_TRUE(off.changed && !off.added);
  EXPECT_EQ(list(), (std::vector<std::string>{"https://keep.test/|Keep"}));
  EXPECT_EQ(rows(), list());
}

TEST_F(BookmarksTest, ListAndTableAgreeOnAddressesDifferingInCase) {
  store_.bookmarks = {{"https://Example.test/Page", "Old"}};
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);
  EXPECT_TRUE(is_bookmarked(store_.bookmarks, "https://example.test/page"));

  // The star shows the page as bookmarked, so the click removes it from both
  // copies: nothing reappears or vanishes at the next start.
  BookmarkToggle off = toggle_bookmark_in(store_, "https://example.test/page", "New");
  // The addresses differ in case in both host and path, yet the click counts as a removal, not as
  // a second bookmark.
  EXPECT_FALSE(off.added);
  EXPECT_TRUE(store_.bookmarks.empty());
  EXPECT_TRUE(reread().empty());

  BookmarkToggle on = toggle_bookmark_in(store_, "https://EXAMPLE.test/page", "New");
  EXPECT_TRUE(on.added);
  // The address is stored as typed, capitals included: case is ignored for matching but not
  // rewritten.
  EXPECT_EQ(reread(), store_.bookmarks);
}

TEST_F(BookmarksTest, AddingAnExistingBookmarkOnlyRenamesIt) {
  store_.bookmarks = {{"https://a.test/", "A"}, {"https://b.test/", "B"}};
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);
  // This call changes the table alone. The row keeps its old address and its place before "b";
  // only the title is new.
  EXPECT_EQ(add_bookmark_db("https://A.TEST/", "Renamed"), std::nullopt);
  EXPECT_EQ(rows(), (std::vector<std::string>{"https://a.test/|Renamed", "https://b.test/|B"}));
}

TEST_F(BookmarksTest, InternalPagesAndEmptyAddressesAreNeverBookmarked) {
  for (std::string_view url : {"", "lumra://newtab", "tannerwolde://settings"}) {
    EXPECT_FALSE(toggle_bookmark_in(store_, url, "x").changed) << url;
  }
  EXPECT_TRUE(store_.bookmarks.empty());
  EXPECT_TRUE(rows().empty());
}

TEST_F(BookmarksTest, ReorderedListReachesTheRowOrder) {
  // Deliberately not in address order: if the rows were sorted by url, reading them back would
  // give a, b, c instead of c, a, b.
  store_.bookmarks = {{"https://c.test/", "C"}, {"https://a.test/", "A"}, {"https://b.test/", "B"}};
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);
  EXPECT_EQ(reread(), store_.bookmarks);
  std::swap(store_.bookmarks[0], store_.bookmarks[2]);
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);
  EXPECT_EQ(reread(), store_.bookmarks);
}

TEST_F(BookmarksTest, FailedAddSwitchesToJsonModeAndTheListStillChanges) {
  store_.bookmarks = {{"https://a.test/", "A"}};
  ASSERT_EQ(rewrite_bookmarks_db(store_.bookmarks), std::nullopt);
  // The refusal starts after the first rewrite, which needs inserts itself.
  refuse_inserts("bookmarks");
  BookmarkToggle on = toggle_bookmark_in(store_, "https://b.test/", "B");
  EXPECT_EQ(on.status, std::string(kJsonModeStatus));
  EXPECT_EQ(list(), (std::vector<std::string>{"https://a.test/|A", "https://b.test/|B"}));
  // One failed insert moves the whole session to the store file, while the list still gains the
  // bookmark so the user's click is not lost.
  EXPECT_EQ(history_place(), HistoryPlace::store_file);
  EXPECT_NE(log().find("ERROR закладка не записана: disk trouble"), std::string::npos) << log();
}

}  // namespace
}  // namespace lumra::storage::test
