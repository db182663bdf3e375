// The seeded music script's "Регион" button, pressed for real on a music
// page, opens that page in a music-proxy tab; the same page forging the
// request (its own message, a made-up token, a scripted click on the
// button) opens nothing. A proxy that takes the connection and never
// answers ends the tab on our own failure page.
#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/http_serve.hpp"
#include "ui_fixture.hpp"
#include "vpn/testing/loopback_servers.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class ProxytabE2e : public UiSession {
 protected:
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
};

// What a page may try: its own "proxytab" (with the user's click behind
// it, and with a made-up token of the music script), and a scripted click
// on the script's button.
constexpr const char* kAlbumPage = R"(<!doctype html><meta charset="utf-8"><title>Альбом</title>
<h1>Альбом</h1>
<button id="forge" style="position:fixed;left:200px;top:120px;width:160px;height:60px">Подделка</button>
<script>
document.getElementById('forge').addEventListener('click', function () {
  var post = function (m) { try { window.ipc.postMessage(JSON.stringify(m)); } catch (e) {} };
  post({tw: 'proxytab', url: location.href, gesture: true});
  post({tw: 'proxytab', url: location.href, gesture: true, script: 'legacy-4382e6a46a09',
        token: '0123456789abcdef0123456789abcdef'});
  var region = document.getElementById('__lumra_region');
  if (region) region.click();
  document.title = 'Подделано';
});
</script>)";

TEST_F(ProxytabE2e, TheRegionButtonOpensAProxyTabAndAPagesForgeryOpensNothing) {
  httplib::Server site;
  std::atomic<int> album_hits{0};
  site.Get("/album", [&](const httplib::Request&, httplib::Response& res) {
    ++album_hits;
    res.set_content(kAlbumPage, "text/html; charset=utf-8");
  });
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving = testing::serve_in_background(site);
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    ~Stop() { s.stop(); t.join(); }
  } stop{site, serving};
  // The music proxy: a SOCKS5 server on this machine that serves the music
  // site's name from here.
  vpn::testing::StubOptions options;
  options.names["music.yandex.ru"] = "127.0.0.1";
  vpn::testing::Socks5Stub proxy(options);

  prepare_settings({{"restore_session", false},
                    {"proxy_on", true},
                    {"proxy_kind", "socks5"},
                    {"proxy_host", "127.0.0.1"},
                    {"proxy_port", std::to_string(proxy.port())}});
  auto p = start();

  const std::string album = "http://music.yandex.ru:" + std::to_string(port) + "/album";
  // Enter only once the field holds the whole address: on a busy machine
  // the keys land in the page later than they are sent.
  type_address(*p, album);
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 1 && active(s)["url"] == album && active(s)["title"] == "Альбом" &&
           active(s)["music_proxy"] == true;
  })) << state(*p)["tabs"].dump();
  ASSERT_TRUE(wait_tab(*p, "!!document.getElementById('__lumra_region')"));

  ASSERT_TRUE(press_in_tab(*p, "#forge"));
  ASSERT_TRUE(wait_tab(*p, "document.title==='Подделано'"));

  ASSERT_TRUE(press_in_tab(*p, "#__lumra_region"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["tabs"].size() >= 2; })) << state(*p)["tabs"].dump();
  // Messages from one page arrive in order: the forged ones were handled
  // before the real click's, and none of them opened a tab.
  const json s = wait_state(*p, [&](const json& s) { return active(s)["title"] == "Альбом"; });
  ASSERT_EQ(s["tabs"].size(), 2u) << s["tabs"].dump();
  EXPECT_EQ(active(s)["url"], album);
  EXPECT_EQ(active(s)["music_proxy"], true);
  EXPECT_EQ(album_hits.load(), 2);
  finish(*p);
}

// The network layer gives up on a silent proxy by cancelling its own
// I/O; that is a failure the user is told about in Russian, not a load
// the user called off (which the engine would have shown in English).
TEST_F(ProxytabE2e, AProxyThatNeverAnswersEndsOnOurOwnFailurePage) {
  vpn::testing::LoopbackServer silent([](const vpn::socks::Socket& sock) {
    std::array<std::uint8_t, 512> sink{};
    for (auto n = sock.read_some(sink); n && *n > 0; n = sock.read_some(sink)) {
    }
  });
  prepare_settings({{"restore_session", false},
                    {"proxy_on", true},
                    {"proxy_kind", "socks5"},
                    {"proxy_host", "127.0.0.1"},
                    {"proxy_port", std::to_string(silent.port())}});
  auto p = start();
  const std::string album = "http://music.yandex.ru/album/1";
  type_address(*p, album);
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 1 && active(s)["url"] == album && active(s)["music_proxy"] == true;
  })) << state(*p)["tabs"].dump();
  ASSERT_TRUE(wait_tab(*p, "(document.getElementById('reason')||{}).textContent"));
  EXPECT_EQ(tab(*p, "document.getElementById('reason').textContent"),
            "Сервер «music.yandex.ru» не ответил вовремя.");
  EXPECT_EQ(tab(*p, "document.body.innerText.includes('cancel')"), false);
  EXPECT_GE(silent.accepted(), 1);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
