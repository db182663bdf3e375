// The cells the tabs' web-view handlers read are the very objects the page
// router, the view model, the downloads and the settings write.
#include <gtest/gtest.h>

#include <string>

#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app_fixture.hpp"

namespace lumra::app::test {
namespace {

class SharedCellsTest : public AppFixture {};

TEST_F(SharedCellsTest, EveryHolderHasTheSameEightCells) {
  make_app();
  const auto tab = open_tab("https://a.test/");
  const tabs::SharedCells& cells = app().tabs.cells;
  // Written by the page router ("allowbad", "gesture").
  EXPECT_EQ(app().bridge.allowed_hosts.get(), cells.allowed_hosts.get());
  EXPECT_EQ(app().bridge.gesture_ms.get(), cells.gesture_ms.get());
  // Read by each download of a tab.
  const auto route = download_ui::route_for_view(app(), view_id_of(tab));
  ASSERT_TRUE(route.has_value());
  EXPECT_EQ(route->context.guard.get(), cells.download_guard.get());
  // Written in place by the settings: a toggle keeps the objects.
  const void* before[] = {cells.redirect_guard.get(), cells.perm_defaults.get(), cells.site_perms.get(),
                          cells.protection.get(), cells.own_menu.get()};
  commands::handle_chrome_command(app(), R"({"cmd": "toggle", "name": "redirectGuard"})");
  commands::handle_chrome_command(app(), R"({"cmd": "toggle", "name": "permNotif"})");
  commands::handle_chrome_command(app(), R"({"cmd": "set", "key": "uiStyle", "value": "firefox"})");
  const void* after[] = {cells.redirect_guard.get(), cells.perm_defaults.get(), cells.site_perms.get(),
                         cells.protection.get(), cells.own_menu.get()};
  for (std::size_t i = 0; i < std::size(before); ++i) EXPECT_EQ(before[i], after[i]) << i;
  EXPECT_EQ(cells.redirect_guard->load(), app().store.settings.redirect_guard);
  EXPECT_EQ((cells.perm_defaults->load() & tabs::kPermNotifications) != 0, app().store.settings.perm_notifications);
}

TEST_F(SharedCellsTest, TheOwnMenuFlagFollowsTheLookAtStartAndOnChange) {
  storage::Store store = storage::default_store();
  store.settings.ui_style = "firefox";
  make_app({"default", store});
  EXPECT_TRUE(app().tabs.cells.own_menu->load());
  commands::handle_chrome_command(app(), R"({"cmd": "set", "key": "uiStyle", "value": "chrome"})");
  EXPECT_EQ(app().store.settings.ui_style, "chrome");
  EXPECT_FALSE(app().tabs.cells.own_menu->load());
  commands::handle_chrome_command(app(), R"({"cmd": "set", "key": "uiStyle", "value": "firefox"})");
  EXPECT_TRUE(app().tabs.cells.own_menu->load());
}

}  // namespace
}  // namespace lumra::app::test
