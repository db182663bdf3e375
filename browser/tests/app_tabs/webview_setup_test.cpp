/*
 * These tests follow data on its way into the web engine: the request rules sent to the classifier
 * when tabs open, the options and first content of a view made by setup_tab_webview, and the proxy
 * address built from the settings. The first two use the fixture's fake views, which record what
 * they were given. The rules come from a cell shared beyond one test, so SetupTest saves them
 * before each test and puts them back after. The proxy table needs no fixture.
 */
#include "adblock/rules/rules_cell.hpp"
#include "app/tabs/music_proxy.hpp"
#include "app/tabs/webview_setup.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

class SetupTest : public TabsFixture {
 protected:
  void SetUp() override { saved = adblock::current_rules(); }
  void TearDown() override { (void)adblock::current_rules_cell().replace(saved); }
  adblock::Rules saved;
};

// The engine's classifier gets the listed hosts trimmed, without empty
// entries, in list order; only a change is sent again.
TEST_F(SetupTest, RequestRulesReachTheClassifierOnce) {
  // A copy of the saved rules, so that fields not under test keep their values.
  adblock::Rules rules = saved;
  rules.blocked_hosts = {" ads.test ", "   ", "", "track.test"};
  rules.youtube_paths = {{"video.test", "/ads/"}};
  ASSERT_TRUE(adblock::current_rules_cell().replace(rules));
  open("https://a.test/");
  open("https://b.test/");
  // Two tabs were opened but one set was sent, since the second found nothing changed.
  ASSERT_EQ(views().rules_sent().size(), 1u);
  EXPECT_EQ(views().rules_sent()[0].blocked_hosts, (std::vector<std::string>{"ads.test", "track.test"}));
  EXPECT_TRUE(views().rules_sent()[0].protection_on);
  // The video site's ad paths travel with them.
  EXPECT_EQ(views().rules_sent()[0].path_rules,
            (std::vector<std::pair<std::string, std::string>>{{"video.test", "/ads/"}}));
  // Turning protection off counts as a change, and the next tab to open carries it to the
  // classifier.
  state.cells.protection->store(false);
  open("https://c.test/");
  ASSERT_EQ(views().rules_sent().size(), 2u);
  EXPECT_FALSE(views().rules_sent()[1].protection_on);
}

TEST_F(SetupTest, FirstContentAndOptions) {
  // Only the address and the HTML vary between calls, so differences among the three views come
  // from those two.
  auto make = [&](std::optional<std::string> url, std::optional<std::string> html) {
    WebviewSetup s{.parent = views(), .proxy = host->proxy(), .page_sender = host->page_sender()};
    s.url = std::move(url);
    s.html = std::move(html);
    s.bounds = {0, 86, 100, 100};
    s.background = {1, 2, 3, 255};
    s.init_script = {{"init", platform::ScriptWorld::page}};
    auto view = setup_tab_webview(s);
    EXPECT_TRUE(view);
    return std::move(*view);
  };
  // An address that is not empty wins over HTML, as in `c`. An empty string counts as missing: `a`
  // falls back to its HTML, and `b`, left with neither, loads about:blank.
  auto a = make(std::string(""), std::string("<p>ntp</p>"));
  auto b = make(std::nullopt, std::string(""));
  auto c = make(std::string("https://c.test/"), std::string("<p>x</p>"));
  const auto& ra = views().record(a->id());
  EXPECT_EQ(ra.options.html, "<p>ntp</p>");
  EXPECT_EQ(views().record(b->id()).loads, std::vector<std::string>{"about:blank"});
  EXPECT_EQ(views().record(c->id()).loads, std::vector<std::string>{"https://c.test/"});
  EXPECT_TRUE(ra.options.hidden);
  EXPECT_TRUE(ra.options.devtools);
  EXPECT_EQ(ra.options.background, (platform::Rgba{1, 2, 3, 255}));
  EXPECT_EQ(ra.options.bounds, (platform::Rect{0, 86, 100, 100}));
  EXPECT_EQ(ra.options.scripts.size(), 1u);
  // The number holds alpha in its top byte, then blue, green and red: 0x80402010 gives red 0x10,
  // green 0x20, blue 0x40 and alpha 0x80.
  EXPECT_EQ(rgba_of(0x80402010u), (platform::Rgba{0x10, 0x20, 0x40, 0x80}));
}

}  // namespace
}  // namespace lumra::app::tabs::test

namespace lumra::app::tabs {
namespace {

TEST(MusicProxy, SettingsToProxy) {
  struct Case {
    const char *kind, *host, *port, *url;  // url nullptr: none
  };
  // Any kind other than HTTP, in whatever case, becomes socks5. Host and port are trimmed, and an
  // IPv6 host gets brackets. The port is read as a number, so "+080" turns into 80, while 0 and
  // 65536 are refused.
  const Case cases[] = {
      {"HTTP", " proxy.test ", " 3128 ", "http://proxy.test:3128"},
      {"socks5", "127.0.0.1", "1080", "socks5://127.0.0.1:1080"},
      {"anything", "h", "1", "socks5://h:1"},
      {"socks5", "::1", "1080", "socks5://[::1]:1080"},
      {"socks5", "", "1080", nullptr},
      {"socks5", "a b", "1080", nullptr},
      {"socks5", "a/b", "1080", nullptr},
      {"socks5", "h", "0", nullptr},
      {"socks5", "h", "65536", nullptr},
      {"socks5", "h", "+080", "socks5://h:80"},
      {"socks5", "h", "+", nullptr},
      {"socks5", "h", "", nullptr},
  };
  for (const Case& c : cases) {
    settings::Settings st;
    st.proxy_kind = c.kind;
    st.proxy_host = c.host;
    st.proxy_port = c.port;
    auto got = music_proxy_settings(st);
    SCOPED_TRACE(std::string(c.host) + ":" + c.port);
    if (c.url == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      // Fatal because `got` is dereferenced next; a failure here also skips the remaining cases.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->url, c.url);
    }
  }
}

}  // namespace
}  // namespace lumra::app::tabs
