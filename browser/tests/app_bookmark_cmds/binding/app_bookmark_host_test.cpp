// The star and the bookmark list's commands sent to the running App.
#include "app/ui_bridge/command_handler.hpp"
#include "app/bookmark_cmds/binding/app_bookmark_host.hpp"

#include "app/app_fixture.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/store.hpp"

namespace lumra::app::bookmark_cmds {
namespace {

// Commands enter as JSON text through handle_chrome_command, so each test covers the parsing, the
// host binding and the edit of the App's store together.
class AppBookmarks : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  void send(const std::string& message) { commands::handle_chrome_command(app(), message); }
  // Addresses in list order, so a comparison checks the order as well as the content.
  std::vector<std::string> urls() {
    std::vector<std::string> out;
    for (const auto& b : app().store.bookmarks) out.push_back(b.url);
    return out;
  }
};

TEST_F(AppBookmarks, TheStarMarksTheActiveTabsPage) {
  (void)open_tab("https://a.test/");
  // The title is set by hand so that the check below can show the bookmark takes it from the
  // active tab.
  app().tabs.list[app().tabs.active].title = "A";
  const auto pushes = app().ui.pushes;
  send(R"({"cmd": "bookmark"})");
  ASSERT_EQ(urls(), std::vector<std::string>{"https://a.test/"});
  EXPECT_EQ(app().store.bookmarks[0].title, "A");
  EXPECT_GT(app().ui.pushes, pushes);
  // The same command again is the way to unmark: the address is already in the list, so it is
  // removed.
  send(R"({"cmd": "bookmark"})");
  EXPECT_TRUE(urls().empty());
}

TEST_F(AppBookmarks, TheListCommandsEditTheStore) {
  app().store.bookmarks = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  // Taking "c" out leaves a, b; putting it before "a" gives c, a, b. That is why the next edit
  // finds "a" at index 1.
  send(R"({"cmd": "reorderBookmark", "from": "c", "to": "a"})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"c", "a", "b"}));
  // No new address is sent, so the entry keeps its address and place and takes just the title.
  send(R"({"cmd": "editBookmark", "url": "a", "title": "Renamed"})");
  EXPECT_EQ(app().store.bookmarks[1].url, "a");
  EXPECT_EQ(app().store.bookmarks[1].title, "Renamed");
  send(R"({"cmd": "delBookmark", "url": "b"})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"c", "a"}));
  // The saved file carries what the list holds.
  const auto saved = storage::read_store_file(storage::profile_dir("default") / "store.json");
  ASSERT_TRUE(saved);
  if (storage::history_place() == storage::HistoryPlace::store_file) {
    ASSERT_EQ(saved->bookmarks.size(), 2u);
    EXPECT_EQ(saved->bookmarks[0].url, "c");
  }
}

}  // namespace
}  // namespace lumra::app::bookmark_cmds
