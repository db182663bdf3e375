#include "gtk_fixture.hpp"
#include "support/engine_files.hpp"
#include "support/red_square_png.hpp"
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

// A page's icon is the engine's, loaded from another host that lets no
// page read it, and told as a small PNG. A route keeps its icons in its
// folder; a private view on such a route keeps none.
TEST_F(GtkE2e, APageIconFromAnotherHostIsToldAndOnlyAPlainViewKeepsIt) {
  testing::TempDir dir;
  ASSERT_TRUE(window->views().add_route({.name = "kept", .data_dir = dir / "kept", .cache_dir = dir / "kept" / "cache"}));
  ASSERT_TRUE(window->views().add_route({.name = "priv", .data_dir = dir / "priv", .cache_dir = dir / "priv" / "cache"}));
  server.page("/i.png", testing::kRedSquarePng, "image/png");
  server.page("/home", "<!doctype html><title>Дом</title><link rel=icon href=\"" + server.url("/i.png", "localhost") +
                           "\"><p>Дом</p>");
  const auto told_png = [&] {
    return !icons.empty() && icons.back().starts_with("data:image/png;base64,") && icons.back().size() > 40;
  };

  create({.route = "priv", .incognito = true, .url = server.url("/home")});
  ASSERT_TRUE(wait(told_png));
  icons.clear();
  create({.route = "kept", .url = server.url("/home")});
  ASSERT_TRUE(wait(told_png));
  // The engine opens a route's database at once; what it writes there
  // names the page and its icon.
  const auto names_icon = [&](const char* route) {
    std::string bytes;
    for (const auto& file : testing::icon_databases(dir / route)) bytes += testing::read_file(file);
    return bytes.find(server.url("/i.png", "localhost")) != std::string::npos;
  };
  EXPECT_TRUE(wait([&] { return names_icon("kept"); }));
  EXPECT_FALSE(names_icon("priv")) << "a private view's icon on disk";
}

}  // namespace
}  // namespace lumra::platform::e2e
