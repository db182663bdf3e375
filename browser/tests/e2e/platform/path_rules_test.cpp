/*
 * Loads a page with two images from one host, one under a blocked path, and compares the page's
 * load events with the requests the server saw.
 */
#include "gtk_fixture.hpp"

namespace lumra::platform::e2e {
namespace {

// A path rule blocks only the matching paths of its host; the rest of the
// host loads.
TEST_F(GtkE2e, PathRulesReachTheWebProcess) {
  // Only the PNG signature with no image data, so even the permitted picture cannot decode. That
  // is why it is checked by its server hit and not by "plain loaded".
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  server.page("/pixel.png", png, "image/png");
  server.page("/pagead/x.png", png, "image/png");
  server.page("/page",
              "<script>var left = 2; function done(what) { window.ipc.postMessage(what); if (--left == 0) "
              "window.ipc.postMessage('settled'); }</script>"
              "<img src='" + server.url("/pixel.png", "localhost") +
                  "' onload=\"done('plain loaded')\" onerror=\"done('plain failed')\">"
                  "<img src='" + server.url("/pagead/x.png", "localhost") +
                  "' onload=\"done('ad loaded')\" onerror=\"done('ad failed')\">");
  // Set before the view is created, so the rules are in place when the page requests its images.
  window->views().set_request_rules({{}, true, {{"localhost", "/pagead/"}}});
  create({.url = server.url("/page")});
  ASSERT_TRUE(wait_message("settled"));
  EXPECT_TRUE(has_message("ad failed"));
  EXPECT_TRUE(server.was_hit("/pixel.png"));
  EXPECT_FALSE(server.was_hit("/pagead/x.png"));
}

}  // namespace
}  // namespace lumra::platform::e2e
