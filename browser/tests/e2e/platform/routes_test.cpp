#include "gtk_fixture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::e2e {
namespace {

TEST_F(GtkE2e, IncognitoViewsAndOtherRoutesKeepTheirOwnStorage) {
  testing::TempDir dir;
  ASSERT_TRUE(window->views().add_route({.name = "disk", .data_dir = dir / "data", .cache_dir = dir / "cache"}));
  ASSERT_TRUE(window->views().add_route({.name = "other", .data_dir = dir / "data2", .cache_dir = dir / "cache2"}));
  EXPECT_FALSE(window->views().add_route({.name = "disk"}));
  auto unknown = window->views().create_view({.route = "nowhere"}, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "unknown route: nowhere");

  server.page("/set", "<script>localStorage.setItem('k', 'v'); window.ipc.postMessage('set')</script>");
  server.page("/get", "<script>window.ipc.postMessage('got ' + localStorage.getItem('k'))</script>");
  create({.route = "disk", .url = server.url("/set")});
  ASSERT_TRUE(wait_message("set"));

  create({.route = "disk", .url = server.url("/get")});
  ASSERT_TRUE(wait_message("got v"));
  messages.clear();
  create({.route = "disk", .incognito = true, .url = server.url("/get")});
  ASSERT_TRUE(wait_message("got null"));
  messages.clear();
  create({.route = "other", .url = server.url("/get")});
  ASSERT_TRUE(wait_message("got null"));
}

}  // namespace
}  // namespace lumra::platform::e2e
