/*
 * Runs the bookmark commands against a small host with its own store and a real profile database,
 * and compares the list in memory with the rows in the table. The host supplies the active page
 * and counts saves and pushes, which shows whether a command changed something or merely refreshed
 * the page. Rows are read through a separate connection, so they show what reached the database
 * and not what the list holds. The slot has to be open before the first command, which the
 * fixture's SetUp sees to.
 */
#include "app/bookmark_cmds/bookmark_cmds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/main_db_fixture.hpp"

namespace lumra::app::bookmark_cmds {
namespace {

using Urls = std::vector<std::string>;

// A host on a real profile database; saving writes "store.json" where the
// database lives, as the running profile does.
class Host : public BookmarkHost {
 public:
  explicit Host(const std::filesystem::path& dir) : dir_(dir) {}
  storage::Store& store() override { return store_; }
  std::optional<ActivePage> active_page() override { return page; }
  void set_status(std::string text) override { status = std::move(text); }
  void save() override {
    ++saves;
    (void)storage::save_store_tracked(store_, dir_, "default");
  }
  void push() override { ++pushes; }

  // What active_page hands out; unset means there is no page to mark.
  std::optional<ActivePage> page;
  // Unset until a command reports something, so silence can be told from an empty text.
  std::optional<std::string> status;
  int saves = 0;
  int pushes = 0;

 private:
  std::filesystem::path dir_;
  storage::Store store_ = storage::default_store();
};

class BookmarkCommands : public storage::test::MainDbTest {
 protected:
  void SetUp() override {
    MainDbTest::SetUp();
    open_slot();
  }

  Urls list() {
    Urls out;
    for (const auto& b : host.store().bookmarks) out.push_back(b.url);
    return out;
  }
  // Rows come by time added, then by address. Rows with equal times therefore sort by address,
  // which matters to tests that add several in quick succession.
  Urls rows() {
    base::Database db = other_connection();
    return column_texts(db, "SELECT url FROM bookmarks ORDER BY added ASC, url ASC");
  }
  Urls row_titles() {
    base::Database db = other_connection();
    return column_texts(db, "SELECT title FROM bookmarks ORDER BY added ASC, url ASC");
  }
  // This toggles: a second call with the same address takes the bookmark away.
  void mark(const std::string& url) {
    host.page = ActivePage{url, "Title of " + url};
    toggle_active_bookmark(host);
  }

  // Built before SetUp runs, when the slot is not yet open. That works because the constructor
  // just keeps the path.
  Host host{dir()};
};

TEST_F(BookmarkCommands, TheStarAddsThePageAndTakesItAwayAgain) {
  mark("https://a.test/");
  EXPECT_EQ(list(), (Urls{"https://a.test/"}));
  EXPECT_EQ(rows(), (Urls{"https://a.test/"}));
  EXPECT_EQ(host.saves, 1);
  EXPECT_EQ(host.pushes, 1);
  // The row key ignores letter case, as the table does.
  mark("https://A.test/");
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(host.saves, 2);
  EXPECT_FALSE(host.status);
}

TEST_F(BookmarkCommands, TheStarDoesNothingWithoutAPageOrOnOwnPages) {
  host.page.reset();
  toggle_active_bookmark(host);
  // The browser's own pages and an empty address are refused like a missing page, with neither a
  // save nor a push.
  mark("lumra://newtab");
  mark("");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(host.saves, 0);
  EXPECT_EQ(host.pushes, 0);
}

TEST_F(BookmarkCommands, ReorderPutsTheEntryBeforeItsTarget) {
  struct Case {
    std::string from, to;
    Urls want;
  };
  // The place is found after the entry is taken out: moving a onto c leaves b, c, d and inserts
  // before c, giving b, a, c, d. An entry dropped on itself, an unknown target and an empty source
  // leave the order alone.
  const Case cases[] = {
      {"a", "c", {"b", "a", "c", "d"}},
      {"d", "b", {"a", "d", "b", "c"}},
      {"b", "b", {"a", "b", "c", "d"}},
      {"b", "x", {"a", "b", "c", "d"}},
      {"", "b", {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    host.store().bookmarks.clear();
    for (std::string u : {"a", "b", "c", "d"}) host.store().bookmarks.push_back({u, u});
    const int pushes = host.pushes;
    reorder_bookmark(host, c.from, c.to);
    EXPECT_EQ(list(), c.want) << c.from << " onto " << c.to;
    // The push comes even when nothing moved; saves, checked after the loop, come with real moves.
    EXPECT_EQ(host.pushes, pushes + 1);
  }
  // Only the moves rewrote the table.
  EXPECT_EQ(host.saves, 2);
  // The last real move was d onto b; the later cases refilled the list but left the table alone.
  // Since rows sort by added first, d can stand before b only with a lower added value, so the
  // rewrite has to store the list's order in that column.
  EXPECT_EQ(rows(), (Urls{"a", "d", "b", "c"}));
}

TEST_F(BookmarkCommands, EditingMovesTheRowOrOnlyRenamesIt) {
  mark("https://a.test/");
  mark("https://b.test/");
  // Added seconds apart, as a person adds them.
  ASSERT_TRUE(other_connection()
                  .execute_batch("UPDATE bookmarks SET added = 100 WHERE url = 'https://a.test/';"
                                 "UPDATE bookmarks SET added = 200 WHERE url = 'https://b.test/';")
                  .has_value());
  // Without a new address the address stays and the row takes the title,
  // keeping its place.
  edit_bookmark(host, "https://a.test/", "https://a.test/", "Renamed");
  EXPECT_EQ(host.store().bookmarks[0].title, "Renamed");
  EXPECT_EQ(row_titles(), (Urls{"Renamed", "Title of https://b.test/"}));
  // In the list the new address takes the old one's position. In the table its row comes after b,
  // which was added at 200, so it did not inherit the 100 of the row it replaces.
  edit_bookmark(host, "https://a.test/", "https://c.test/", "C");
  EXPECT_EQ(list(), (Urls{"https://c.test/", "https://b.test/"}));
  EXPECT_EQ(rows(), (Urls{"https://b.test/", "https://c.test/"}));
  const int saves = host.saves;
  const int pushes = host.pushes;
  // An empty new address, or an address not in the list, leaves list and rows alone.
  edit_bookmark(host, "https://b.test/", "", "");
  edit_bookmark(host, "https://none.test/", "https://d.test/", "D");
  EXPECT_EQ(list(), (Urls{"https://c.test/", "https://b.test/"}));
  EXPECT_EQ(rows(), (Urls{"https://b.test/", "https://c.test/"}));
  EXPECT_EQ(host.saves, saves);
  // Both refused edits still push, one each, though neither saves.
  EXPECT_EQ(host.pushes, pushes + 2);
}

TEST_F(BookmarkCommands, DeletingRemovesEveryEntryOfTheExactAddress) {
  mark("https://a.test/");
  // Put in directly, because marking the same address again would remove it instead of adding a
  // second entry.
  host.store().bookmarks.push_back({"https://a.test/", "again"});
  mark("https://b.test/");
  delete_bookmark(host, "https://a.test/");
  EXPECT_EQ(list(), (Urls{"https://b.test/"}));
  EXPECT_EQ(rows(), (Urls{"https://b.test/"}));
  const int saves = host.saves;
  // An address that is not in the list still saves, while a missing address does not. Both push,
  // which with two marks and the first delete makes five.
  delete_bookmark(host, "https://none.test/");
  EXPECT_EQ(host.saves, saves + 1);
  delete_bookmark(host, std::nullopt);
  EXPECT_EQ(host.saves, saves + 1);
  EXPECT_EQ(host.pushes, 5);
  // The saved file leaves the list to the database.
  const auto saved = storage::read_store_file(dir() / "store.json");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->bookmarks.empty());
}

TEST_F(BookmarkCommands, ADatabaseThatStopsWritingKeepsTheBookmarkInTheFile) {
  // From here inserts into the table fail, so the bookmark cannot be kept there.
  refuse_inserts("bookmarks");
  mark("https://a.test/");
  EXPECT_EQ(list(), (Urls{"https://a.test/"}));
  EXPECT_EQ(host.status, std::string(storage::kJsonModeStatus));
  const auto saved = storage::read_store_file(dir() / "store.json");
  ASSERT_TRUE(saved);
  // The file now carries the list, where with a working database it is left empty. Without this
  // switch the bookmark would be lost at the next start.
  ASSERT_EQ(saved->bookmarks.size(), 1u);
  EXPECT_EQ(saved->bookmarks[0].url, "https://a.test/");
}

}  // namespace
}  // namespace lumra::app::bookmark_cmds
