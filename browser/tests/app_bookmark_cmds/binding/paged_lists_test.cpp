// The bookmarks and history the UI page is given by the running App: the
// bar's share and the counts in every push, the open panel's rows a page at
// a time, its search run here, and edits seen in the page being shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/list_pages.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app_state/state_fixture.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

class PagedLists : public test::StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    make_app();
    for (int i = 0; i < 1000; ++i)
      app().store.bookmarks.push_back({"https://m" + std::to_string(i) + ".test/", "Mark " + std::to_string(i)});
    for (int i = 0; i < 300; ++i)
      app().store.history.push_back({"https://h" + std::to_string(i) + ".test/", "Visit " + std::to_string(i),
                                     1000u + static_cast<std::uint64_t>(i)});
  }
  // The render object the command's push handed to the page.
  json send(const json& message) {
    commands::handle_chrome_command(app(), message.dump());
    return last_render();
  }
  json push() {
    chrome::sync_chrome_ui(app());
    return last_render();
  }
  static std::vector<std::string> urls(const json& page) {
    std::vector<std::string> out;
    for (const auto& row : page.at("rows")) out.push_back(row.at("url").get<std::string>());
    return out;
  }
};

TEST_F(PagedLists, APushCarriesTheBarTheCountsAndOnlyTheOpenPanelsRows) {
  json vm = push();
  EXPECT_EQ(vm["bookmarks"].size(), state::kBarShown);
  EXPECT_EQ(vm["bookmarks"][0]["url"], "https://m0.test/");
  EXPECT_EQ(vm["bookmarkCount"], 1000);
  EXPECT_EQ(vm["historyCount"], 300);
  EXPECT_EQ(vm["history"].size(), 150u);
  EXPECT_FALSE(vm.contains("bookmarkPage"));
  EXPECT_FALSE(vm.contains("historyPage"));

  // A bookmark past the bar's share changes nothing the page holds.
  app().store.bookmarks[500].title = "Renamed";
  EXPECT_FALSE(push().contains("bookmarks"));

  vm = send({{"cmd", "panel"}, {"name", "bookmarks"}});
  ASSERT_TRUE(vm.contains("bookmarkPage"));
  EXPECT_EQ(vm["bookmarkPage"]["query"], "");
  EXPECT_EQ(vm["bookmarkPage"]["rows"].size(), state::kPageRows);
  EXPECT_EQ(vm["bookmarkPage"]["more"], true);
  EXPECT_FALSE(push().contains("bookmarkPage")) << "unchanged rows do not travel again";

  vm = send({{"cmd", "listView"}, {"list", "bookmarks"}, {"rows", 2 * state::kPageRows}});
  ASSERT_EQ(vm["bookmarkPage"]["rows"].size(), 2 * state::kPageRows);
  EXPECT_EQ(vm["bookmarkPage"]["rows"][150]["url"], "https://m150.test/");
}

TEST_F(PagedLists, TheSearchRunsHereAndEditsShowInThePageBeingShown) {
  (void)send({{"cmd", "panel"}, {"name", "bookmarks"}});
  json page = send({{"cmd", "listView"}, {"list", "bookmarks"}, {"query", "MARK 99"}})["bookmarkPage"];
  EXPECT_EQ(page["query"], "MARK 99");
  EXPECT_EQ(page["more"], false);
  ASSERT_EQ(page["rows"].size(), 11u);  // 99, 990..999
  EXPECT_EQ(page["rows"][0]["title"], "Mark 99");

  json vm = send({{"cmd", "delBookmark"}, {"url", "https://m990.test/"}});
  EXPECT_EQ(vm["bookmarkCount"], 999);
  EXPECT_EQ(vm["bookmarkPage"]["rows"].size(), 10u);
  // An edit that no longer matches leaves the search's rows.
  page = send({{"cmd", "editBookmark"}, {"url", "https://m991.test/"}, {"title", "Other"}})["bookmarkPage"];
  EXPECT_EQ(page["rows"].size(), 9u);
  page = send({{"cmd", "reorderBookmark"}, {"from", "https://m999.test/"}, {"to", "https://m99.test/"}})["bookmarkPage"];
  EXPECT_EQ(urls(page).front(), "https://m999.test/");

  // Closed and opened again, the panel starts on its first page unsearched.
  (void)send({{"cmd", "panel"}, {"name", ""}});
  vm = send({{"cmd", "panel"}, {"name", "bookmarks"}});
  EXPECT_EQ(vm["bookmarkPage"]["query"], "");
  EXPECT_EQ(vm["bookmarkPage"]["rows"].size(), state::kPageRows);
}

// The address bar's suggestions look past the bar's share: every word of
// the typed text, anywhere in a bookmark's title or address.
TEST_F(PagedLists, TheAddressBarsTextIsLookedUpAmongAllBookmarks) {
  json found = send({{"cmd", "listView"}, {"list", "address"}, {"query", "m999 MARK"}})["bookmarkMatches"];
  EXPECT_EQ(found["query"], "m999 MARK");
  ASSERT_EQ(found["rows"].size(), 1u);
  EXPECT_EQ(found["rows"][0]["url"], "https://m999.test/");
  found = send({{"cmd", "listView"}, {"list", "address"}, {"query", "mark 9"}})["bookmarkMatches"];
  EXPECT_EQ(found["rows"].size(), state::kAddressMarks);
  EXPECT_EQ(found["more"], true);
  // Nothing typed: no lookup travels any more.
  EXPECT_FALSE(send({{"cmd", "listView"}, {"list", "address"}, {"query", ""}}).contains("bookmarkMatches"));
  EXPECT_FALSE(push().contains("bookmarkMatches"));
}

TEST_F(PagedLists, TheHistoryPanelPagesNewestFirst) {
  json page = send({{"cmd", "panel"}, {"name", "history"}})["historyPage"];
  ASSERT_EQ(page["rows"].size(), state::kPageRows);
  EXPECT_EQ(page["rows"][0]["ts"], 1299);
  EXPECT_EQ(page["more"], true);
  page = send({{"cmd", "listView"}, {"list", "history"}, {"rows", 1000}})["historyPage"];
  EXPECT_EQ(page["rows"].size(), 300u);
  EXPECT_EQ(page["rows"][299]["ts"], 1000);
  EXPECT_EQ(page["more"], false);
  page = send({{"cmd", "listView"}, {"list", "history"}, {"query", "visit 29"}})["historyPage"];
  ASSERT_EQ(page["rows"].size(), 11u);
  EXPECT_EQ(page["rows"][0]["title"], "Visit 299");
  EXPECT_EQ(page["rows"][10]["title"], "Visit 29");
  // The bookmarks panel is closed: its rows do not travel.
  EXPECT_FALSE(last_render().contains("bookmarkPage"));
}

}  // namespace
}  // namespace lumra::app
