// In split view the side the user last typed or clicked in is the one the
// address bar, Back and Reload act on, and the one whose address the bar
// shows: input from a page reaches the App as a page message and moves the
// one flag every command reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "app_fixture.hpp"
#include "base/json_value.hpp"

namespace lumra::app::test {
namespace {

class SplitFocus : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app({.profile_id = "split-focus"});
    tab = open_tab("https://left.test/");
    command({{"cmd", "splitOpen"}, {"id", tab}, {"url", "https://right.test/"}});
    ASSERT_TRUE(find_tab(app(), tab)->right_pane);
    ASSERT_TRUE(find_tab(app(), tab)->right_pane->webview);
    // Each side has committed its page.
    views().fire_load(left().id, platform::LoadStage::started, "https://left.test/");
    views().fire_load(right().id, platform::LoadStage::started, "https://right.test/");
    run_posted();
  }

  void command(const nlohmann::json& c) { commands::handle_chrome_command(app(), c.dump()); }
  void run_posted() {
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
  }
  platform::fake::ViewRecord& left() { return views().record(find_tab(app(), tab)->webview->id()); }
  platform::fake::ViewRecord& right() { return views().record(find_tab(app(), tab)->right_pane->webview->id()); }

  // A click in one side's page, as the page's own script reports it.
  void click_in(platform::fake::ViewRecord& side) {
    const nlohmann::json body = {{"tw", "pointer"}, {"secret", app().protection.bridge_secret}};
    ASSERT_TRUE(views().fire_page_message(side.id, body.dump(), side.url, true));
    handle_app_event(app(), next_page_message());
  }

  // The view model the UI page was given last.
  nlohmann::json last_push() {
    static const std::string head = "window.render && window.render(";
    const auto& scripts = ui_record().scripts;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      if (!it->source.starts_with(head)) continue;
      auto vm = json::parse_value(it->source.substr(head.size(), it->source.size() - head.size() - 2));
      if (vm) return *vm;
    }
    ADD_FAILURE() << "nothing was pushed";
    return {};
  }

  static std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
  }

  std::uint64_t tab = 0;
};

TEST_F(SplitFocus, TheSideLastClickedTakesTheAddressBarBackAndReload) {
  // Opening the split gave the keyboard to the right side.
  EXPECT_EQ(last_push()["url"], "https://right.test/");

  click_in(left());
  EXPECT_EQ(last_push()["url"], "https://left.test/");
  EXPECT_EQ(last_push()["pane"], 0);
  command({{"cmd", "navigate"}, {"text", "docs.test"}});
  EXPECT_EQ(left().loads.back(), "https://docs.test");
  EXPECT_EQ(right().loads.back(), "https://right.test/");
  command({{"cmd", "back"}});
  command({{"cmd", "reload"}});
  EXPECT_EQ(count(left().calls, "back"), 1u);
  EXPECT_EQ(count(left().calls, "reload"), 1u);
  EXPECT_EQ(count(right().calls, "back") + count(right().calls, "reload"), 0u);

  click_in(right());
  EXPECT_EQ(last_push()["url"], "https://right.test/");
  EXPECT_EQ(last_push()["pane"], 1);
  command({{"cmd", "navigate"}, {"text", "pane.test"}});
  command({{"cmd", "back"}});
  EXPECT_EQ(right().loads.back(), "https://pane.test");
  EXPECT_EQ(count(right().calls, "back"), 1u);
  EXPECT_EQ(count(left().calls, "back"), 1u);
}

}  // namespace
}  // namespace lumra::app::test
