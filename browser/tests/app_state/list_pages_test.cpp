// The rows of the bookmarks and history panels: search folded as the page
// folds it, pages cut from the list, and the scan stopping past them.

#include "app/state/list_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumra::app::state {
namespace {

// Each title and address carries its index, so a search result can be checked by position.
std::vector<storage::Bookmark> marks(std::size_t n) {
  std::vector<storage::Bookmark> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({"https://m" + std::to_string(i) + ".test/", "Mark " + std::to_string(i)});
  return out;
}

TEST(ListPages, TheSearchFoldsCaseAndSpansTitleAndAddress) {
  struct Case {
    const char* query;
    const char* title;
    const char* url;
    bool match;
  };
  // The query is trimmed and both sides are lower-cased, Cyrillic included; a query of blanks
  // folds to nothing and matches like an empty one.
  const Case cases[] = {
      {"", "", "https://a.test/", true},
      {"   ", "Any", "https://a.test/", true},
      {"  NEWS ", "Daily News", "https://a.test/", true},
      {"a.TEST", "", "https://A.test/", true},
      {"news https", "Daily News", "https://a.test/", true},  // title, a blank, the address
      {"закладка", "Моя ЗАКЛАДКА", "https://a.test/", true},
      {"ЁЖ", "ёжик", "https://a.test/", true},
      {"sport", "Daily News", "https://a.test/", false},
      {"ß", "STRASSE", "https://a.test/", false},  // lower-casing never expands to ß
  };
  for (const Case& c : cases)
    EXPECT_EQ(entry_matches(fold_query(c.query), c.title, c.url), c.match) << c.query << " in " << c.title;
}

TEST(ListPages, PagesComeFromTheFrontAndSayWhetherMoreMatch) {
  // 250 entries are more than one page, and the 111 matches below overflow one page but fit in
  // two, so both values of more come up.
  const auto list = marks(250);
  const ListPage first = bookmark_page(list, {});
  ASSERT_EQ(first.rows.size(), kPageRows);
  EXPECT_EQ(first.rows.front(), 0u);
  EXPECT_EQ(first.rows.back(), kPageRows - 1);
  EXPECT_TRUE(first.more);

  const ListPage all = bookmark_page(list, {.query = "", .rows = 300});
  // Asking for more rows than exist is no error: the page ends with the list.
  EXPECT_EQ(all.rows.size(), 250u);
  EXPECT_FALSE(all.more);

  // "Mark 1", "Mark 10".."Mark 19", "Mark 100".."Mark 199": 111 matches.
  const ListPage search = bookmark_page(list, {.query = "mark 1", .rows = 0});
  EXPECT_EQ(search.query, "mark 1");
  // rows = 0 asks for the default page, not for an empty one.
  ASSERT_EQ(search.rows.size(), kPageRows);
  EXPECT_EQ(search.rows[0], 1u);
  // Rows are indexes into the full list: after "Mark 1" the next match is at 10, as "Mark 2" to
  // "Mark 9" drop out.
  EXPECT_EQ(search.rows[1], 10u);
  EXPECT_TRUE(search.more);
  const ListPage rest = bookmark_page(list, {.query = "mark 1", .rows = 2 * kPageRows});
  EXPECT_EQ(rest.rows.size(), 111u);
  EXPECT_FALSE(rest.more);

  EXPECT_TRUE(bookmark_page(list, {.query = "nothing", .rows = 0}).rows.empty());
  EXPECT_TRUE(bookmark_page({}, {}).rows.empty());
}

TEST(ListPages, HistoryRowsRunNewestFirst) {
  std::vector<storage::HistoryEntry> history;
  // ts equals the index and entries are appended oldest first, so a page of three shows 4, 3, 2
  // and leaves two for more.
  for (std::uint64_t i = 0; i < 5; ++i) history.push_back({"https://h" + std::to_string(i) + ".test/", "H", i});
  const ListPage page = history_page(history, {.query = "", .rows = 3});
  const nlohmann::json out = history_page_json(history, page);
  ASSERT_EQ(out["rows"].size(), 3u);
  EXPECT_EQ(out["rows"][0]["ts"], 4u);
  EXPECT_EQ(out["rows"][2]["ts"], 2u);
  EXPECT_EQ(out["more"], true);
}

TEST(ListPages, TheViewIsCappedAndOnlyItsListsAreKnown) {
  ListViews views;
  EXPECT_TRUE(set_list_view(views, "bookmarks", "x", 1'000'000));
  EXPECT_EQ(views.bookmarks.rows, kMaxPageRows);
  EXPECT_EQ(views.bookmarks.query, "x");
  EXPECT_TRUE(set_list_view(views, "history", "", 0));
  // Zero is stored as it is; cutting the page turns it into the default size.
  EXPECT_EQ(views.history.rows, 0u);
  EXPECT_FALSE(set_list_view(views, "downloads", "x", 5));
  EXPECT_EQ(bookmark_page(marks(5000), views.bookmarks).rows.size(), 0u);  // nothing holds "x"
  // The cap holds when the page is cut too, since this view did not pass through set_list_view.
  EXPECT_EQ(bookmark_page(marks(5000), {.query = "", .rows = 1'000'000}).rows.size(), kMaxPageRows);
}

TEST(ListPages, ThePageHashFollowsWhatTheRowsShow) {
  auto list = marks(300);
  const ListPage page = bookmark_page(list, {});
  const auto before = bookmark_page_hash(list, page);
  // Index 250 lies past the default page, so its new title must not count; index 5 below is inside
  // it.
  list[250].title = "Past the page";
  EXPECT_EQ(bookmark_page_hash(list, bookmark_page(list, {})), before);
  list[5].title = "Shown";
  EXPECT_NE(bookmark_page_hash(list, bookmark_page(list, {})), before);
}

}  // namespace
}  // namespace lumra::app::state
