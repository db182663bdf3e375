/*
 * Runs real web views against a local server to test request blocking, pages supplied by the
 * program and the life of the web process. The engine works asynchronously in other processes, so
 * tests wait for a posted message or a changed condition before they look at results. Server hits
 * show what really left the engine.
 */
#include <csignal>
#include <unistd.h>

#include "gtk_fixture.hpp"

namespace lumra::platform::e2e {
namespace {

// Two images: one from the page's own host, one from a host on the block
// list (the same server under another name); the page reports when both
// have settled.
std::string two_images(const std::string& allowed, const std::string& blocked) {
  // The counter reaches 0 after both images end, whether loaded or failed, so "settled" comes last
  // in either case.
  return "<script>var left = 2; function done(what) { window.ipc.postMessage(what); if (--left == 0) "
         "window.ipc.postMessage('settled'); }</script>"
         "<img src='" + allowed + "' onload=\"done('allowed loaded')\" onerror=\"done('allowed failed')\">"
         "<img src='" + blocked + "' onload=\"done('blocked loaded')\" onerror=\"done('blocked failed')\">";
}

TEST_F(GtkE2e, BlockedHostsNeverReachTheServer) {
  // Only the PNG signature with no image behind it, so the allowed image is judged by its server
  // hit, not by whether it loaded.
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  server.page("/pixel.png", png, "image/png");
  server.page("/ad.png", png, "image/png");
  server.page("/ad2.png", png, "image/png");
  server.page("/page", two_images("/pixel.png", server.url("/ad.png", "localhost")));
  // The odd spacing and capitals must still match localhost, so hosts are normalised before
  // comparison.
  window->views().set_request_rules({{" LOCALHOST "}, true});
  create({.url = server.url("/page")});
  ASSERT_TRUE(wait_message("settled"));
  EXPECT_TRUE(has_message("blocked failed"));
  EXPECT_TRUE(server.was_hit("/pixel.png"));
  EXPECT_FALSE(server.was_hit("/ad.png"));

  // New rules reach the running web process: protection off lets it through.
  window->views().set_request_rules({{"localhost"}, false});
  // Without this the "settled" of the first page would end the next wait at once.
  messages.clear();
  server.page("/page2", two_images("/pixel.png", server.url("/ad2.png", "localhost")));
  views.back()->navigate(server.url("/page2"));
  ASSERT_TRUE(wait_message("settled"));
  EXPECT_TRUE(server.was_hit("/ad2.png"));
}

TEST_F(GtkE2e, InternalPagesComeFromTheCore) {
  std::vector<std::string> asked;
  window->views().set_internal_pages([&](const std::string& url) -> std::optional<InternalPage> {
    asked.push_back(url);
    if (url != "lumra://newtab") return std::nullopt;
    return InternalPage{"text/html", "<script>window.ipc.postMessage('new tab page')</script>"};
  });
  create({.url = "lumra://newtab"});
  ASSERT_TRUE(wait_message("new tab page"));
  EXPECT_EQ(message("new tab page")->sender_url, "lumra://newtab");
  views.back()->navigate("lumra://missing");
  // A page that is not found posts no message, so the wait is on the second request reaching the
  // callback.
  ASSERT_TRUE(wait([&] { return asked.size() == 2; }));
  EXPECT_EQ(asked.back(), "lumra://missing");
}

TEST_F(GtkE2e, ViewsKnowTheirWebProcessAndReportItsEnd) {
  WebView& view = create({.html = "<p>x</p>"});
  // The process id is not there until the web process has started.
  ASSERT_TRUE(wait([&] { return view.process_id().has_value(); }));
  int pid = *view.process_id();
  EXPECT_NE(pid, getpid());
  // Signal 0 sends nothing and only tells whether the process exists.
  EXPECT_EQ(kill(pid, 0), 0);
  view.terminate_process();
  ASSERT_TRUE(wait([&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<ProcessFailure>{ProcessFailure::terminated});
  EXPECT_FALSE(view.process_id().has_value());
}

}  // namespace
}  // namespace lumra::platform::e2e
