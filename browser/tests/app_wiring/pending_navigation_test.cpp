// A private Tor session holds the command line's address back until the
// route is ready, then loads it in the new-tab page it opened meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app_fixture.hpp"
#include "app/first_tabs.hpp"
#include "app/hub.hpp"

namespace lumra::app::test {
namespace {

class PendingNavigation : public AppFixture {};

TEST_F(PendingNavigation, TheHeldAddressLoadsInTheNewTabPageOnceTheRouteIsReady) {
  make_app();
  app().net.vpn.private_tor = true;
  open_first_tabs(app(), {"https://held.test/page"}, {}, 0);
  ASSERT_EQ(app().tabs.list.size(), 1u);
  ASSERT_TRUE(app().tabs.list[0].webview);
  const std::uint64_t tab = app().tabs.list[0].id;
  const std::uint64_t first_view = app().tabs.list[0].webview->id();
  // The tab's view now: the ready route gives the tab a fresh view on it.
  const auto record = [&]() -> platform::fake::ViewRecord& { return views().record(app().tabs.list[0].webview->id()); };
  const auto loaded_held = [&] {
    const auto& calls = record().calls;
    return std::find(calls.begin(), calls.end(), "navigate https://held.test/page") != calls.end();
  };
  EXPECT_FALSE(loaded_held()) << "loaded before the route was ready";
  ASSERT_TRUE(app().net.pending_navigation.has_value());

  handle_app_event(app(), TorResult{TorStarted{TorChild{-1}, 9050}});

  EXPECT_FALSE(app().net.pending_navigation.has_value());
  ASSERT_EQ(app().tabs.list.size(), 1u) << "the address opened a second tab";
  EXPECT_EQ(app().tabs.list[0].id, tab);
  EXPECT_TRUE(loaded_held());
  EXPECT_FALSE(app().tabs.list[0].internal);
  // Not through the view made before the route, which points at no bridge.
  EXPECT_NE(app().tabs.list[0].webview->id(), first_view);
  const auto& old_calls = views().record(first_view).calls;
  EXPECT_EQ(std::find(old_calls.begin(), old_calls.end(), "navigate https://held.test/page"), old_calls.end());

  // A later ready route has nothing left to open.
  const std::size_t calls = record().calls.size();
  handle_app_event(app(), TorResult{TorStarted{TorChild{-1}, 9050}});
  EXPECT_EQ(app().tabs.list.size(), 1u);
  EXPECT_EQ(std::count(record().calls.begin() + static_cast<std::ptrdiff_t>(calls), record().calls.end(),
                       "navigate https://held.test/page"),
            0);
}

}  // namespace
}  // namespace lumra::app::test
