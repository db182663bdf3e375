// The video site's tabs get fresh web views when its ad filtering changes,
// since that filtering is baked into a view's page script.
#include <gtest/gtest.h>

#include "app/ui_bridge/command_handler.hpp"
#include "app/tabs/video_site.hpp"
#include "app/app_fixture.hpp"

namespace lumra::app::test {
namespace {

// A subdomain must be set off by a dot: "notyoutube.com" ends in the right letters but does not
// match, nor does a host that merely starts with the name. The no-cookie domain counts only with a
// subdomain in front.
TEST(VideoSite, HostsOfTheSiteAndItsNoCookieSubdomains) {
  struct Case {
    const char* host;
    bool video;
  };
  for (const Case& c : {Case{"youtube.com", true}, Case{"www.youtube.com", true}, Case{"m.youtube.com", true},
                        Case{"www.youtube-nocookie.com", true}, Case{"youtube-nocookie.com", false},
                        Case{"notyoutube.com", false}, Case{"youtube.com.evil.test", false}, Case{"", false}}) {
    EXPECT_EQ(tabs::is_video_site_host(c.host), c.video) << c.host;
  }
}

class VideoTabs : public AppFixture {};

TEST_F(VideoTabs, TogglingItsAdFilteringGivesOnlyTheVideoTabsFreshViews) {
  make_app();
  const std::uint64_t video = open_tab("https://www.youtube.com/watch?v=1");
  const std::uint64_t other = open_tab("https://a.test/");
  // Tab ids survive the change, so only the view ids can show whether a view was replaced.
  const std::uint64_t video_view = app().tabs.list[0].webview->id();
  const std::uint64_t other_view = app().tabs.list[1].webview->id();

  // Sent as JSON through the command handler, so the whole path from the toggle to the new views
  // is covered.
  commands::handle_chrome_command(app(), R"({"cmd": "toggle", "name": "youtubeBlockAds"})");

  ASSERT_EQ(app().tabs.list.size(), 2u);
  EXPECT_EQ(app().tabs.list[0].id, video);
  ASSERT_TRUE(app().tabs.list[0].webview);
  // The tab keeps its place, id and address; only its view differs, and the other tab keeps even
  // that.
  EXPECT_NE(app().tabs.list[0].webview->id(), video_view);
  EXPECT_EQ(app().tabs.list[0].url, "https://www.youtube.com/watch?v=1");
  EXPECT_EQ(app().tabs.list[1].id, other);
  EXPECT_EQ(app().tabs.list[1].webview->id(), other_view);
}

}  // namespace
}  // namespace lumra::app::test
