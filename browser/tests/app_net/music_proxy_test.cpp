// The music proxy's panel commands: the fields as the user types them, the
// switch, and the check against a real listener on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "nlohmann/json.hpp"
#include "vpn/testing/loopback_servers.hpp"

namespace lumra::app::test {
namespace {

// A TCP listener on 127.0.0.1 that nobody serves: enough for a probe.
class Listener {
 public:
  // The port in the zeroed address is 0, so the kernel picks a free one at bind and getsockname
  // reads it back; no fixed port can clash with another program.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening is enough for a connect to succeed: the kernel completes the handshake for queued
    // connections without an accept.
    EXPECT_EQ(::listen(fd_, 4), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  // Resetting the descriptor makes a second call harmless, so a test may close early and the
  // destructor still runs. The port number is kept.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class MusicProxy : public AppFixture {
 protected:
  // Messages go in as JSON text through the same handler the panel uses, so parsing is tested too.
  void command(const nlohmann::json& message) { commands::handle_chrome_command(app(), message.dump()); }
  settings::Settings& st() { return app().store.settings; }

  // The probe's answer, handed to the App.
  bool probe_answered() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      for (AppEvent& e : posted()) {
        // The kind is read before the event is moved into the App, and true is returned only after
        // handling, so the new status can be checked at once.
        const bool probe = std::holds_alternative<ProxyProbeResult>(e);
        handle_app_event(app(), std::move(e));
        if (probe) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_F(MusicProxy, TheFieldsAreStoredAsTyped) {
  make_app();
  struct Case {
    const char* host;
    const char* port;
    const char* stored_port_before;
    const char* host_after;
    const char* port_after;
  };
  const Case cases[] = {
      {" socks5://10.0.0.1:1080 ", "", "", "10.0.0.1", "1080"},
      {"socks5://10.0.0.1:1080", "", "3128", "10.0.0.1", "3128"},  // a stored port stays
      {"[::1]:1080", "", "", "[::1]:1080", ""},                    // more than one colon: not split
      {"pro xy.local", "10 80x", "", "proxy.local", "1080"},
      {"h", "1234567", "", "h", "12345"},
      {"h", "abc", "3128", "h", "3128"},  // no digits: the port is kept
  };
  for (const Case& c : cases) {
    st().proxy_port = c.stored_port_before;
    command({{"cmd", "proxy"}, {"host", c.host}, {"port", c.port}, {"on", false}});
    SCOPED_TRACE(c.host);
    EXPECT_EQ(st().proxy_host, c.host_after);
    EXPECT_EQ(st().proxy_port, c.port_after);
  }
  command({{"cmd", "proxy"}, {"kind", "HTTP"}});
  EXPECT_EQ(st().proxy_kind, "http");
  // The stored kind is "http" at this point, so "socks5" shows that an unknown kind falls back to
  // the default instead of keeping the previous value.
  command({{"cmd", "proxy"}, {"kind", "ftp"}});
  EXPECT_EQ(st().proxy_kind, "socks5");
  EXPECT_EQ(app().ui.open_panel, "music");
}

TEST_F(MusicProxy, SwitchingOnNeedsAnAddressAndPort) {
  make_app();
  command({{"cmd", "proxy"}, {"host", "proxy.local"}, {"port", "3128"}, {"on", true}});
  EXPECT_TRUE(st().proxy_on);
  EXPECT_EQ(app().tabs.proxy_status, "Прокси включён: музыка пойдёт через него.");
  // The proxy is on from the command above, so this also shows that a refused address switches a
  // running proxy off rather than leaving the old state.
  command({{"cmd", "proxy"}, {"host", "a/b"}, {"on", true}});
  EXPECT_FALSE(st().proxy_on);
  EXPECT_EQ(app().tabs.proxy_status, "Не хватает адреса или порта — прокси выключен.");
  command({{"cmd", "proxy"}, {"host", "proxy.local"}, {"on", false}});
  EXPECT_EQ(app().tabs.proxy_status, "Прокси выключен.");
}

TEST_F(MusicProxy, TheCheckReachesALocalListenerAndReportsAClosedPort) {
  make_app();
  Listener listener;
  command({{"cmd", "proxyTest"}, {"host", "127.0.0.1"}, {"port", std::to_string(listener.port())}});
  // The probe runs in the background; this text stands until its answer is handled.
  EXPECT_EQ(app().tabs.proxy_status, "Проверяю прокси…");
  ASSERT_TRUE(probe_answered());
  EXPECT_EQ(app().tabs.proxy_status, "Прокси отвечает (127.0.0.1:" + std::to_string(listener.port()) + ").");

  listener.close();
  // Without fields the check uses the stored address and port, which nobody listens on any more.
  command({{"cmd", "proxyTest"}});
  ASSERT_TRUE(probe_answered());
  EXPECT_EQ(app().tabs.proxy_status, "Прокси не отвечает. Проверь адрес, порт и что сервер включён.");

  // Names under .invalid are reserved and never resolve, so this ends at the name lookup and not
  // at the connection.
  command({{"cmd", "proxyTest"}, {"host", "nowhere.invalid"}});
  ASSERT_TRUE(probe_answered());
  EXPECT_EQ(app().tabs.proxy_status, "Не удалось разобрать адрес прокси.");

  st().proxy_port = "";
  // With no port to try, the answer comes straight from the command and there is no probe to wait
  // for.
  command({{"cmd", "proxyTest"}, {"host", "h"}});
  EXPECT_EQ(app().tabs.proxy_status, "Укажи сервер и порт.");
}

// While the tabs take a VPN route the check asks the route's bridge (here a
// real SOCKS5 server on loopback standing in for it), so it never leaves
// around the route; a private Tor window without Tor yet has no way out.
TEST_F(MusicProxy, TheCheckGoesThroughTheRouteTheTabsTake) {
  make_app();
  Listener listener;
  vpn::testing::Socks5Stub bridge;
  // Puts a VPN route in force by hand: the check looks for this port and sends its connection
  // there.
  app().net.vpn.tabs_port = bridge.port();
  command({{"cmd", "proxyTest"}, {"host", "127.0.0.1"}, {"port", std::to_string(listener.port())}});
  EXPECT_EQ(app().tabs.proxy_status, "Проверяю прокси…");
  ASSERT_TRUE(probe_answered());
  EXPECT_EQ(app().tabs.proxy_status, "Прокси отвечает (через VPN, 127.0.0.1:" + std::to_string(listener.port()) + ").");
  // The listener would answer a direct connection just as well, so only the bridge's record proves
  // the path: exactly one request, naming the listener as its target.
  const auto asked = bridge.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].host, "127.0.0.1");
  EXPECT_EQ(asked[0].port, listener.port());

  listener.close();
  command({{"cmd", "proxyTest"}});
  ASSERT_TRUE(probe_answered());
  EXPECT_EQ(app().tabs.proxy_status, "Прокси не отвечает через VPN. Проверь адрес, порт и что сервер включён.");

  app().net.vpn.private_tor = true;
  // Private Tor without a port means no route exists yet. The check must say so rather than
  // connect directly, and the empty event list below shows no probe answer was posted.
  app().net.vpn.tabs_port = std::nullopt;
  command({{"cmd", "proxyTest"}});
  EXPECT_EQ(app().tabs.proxy_status, "Tor ещё не подключился: прокси проверю, когда появится связь.");
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace lumra::app::test
