#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "vpn/socks/bridge_fixture.hpp"
#include "vpn/socks/peer_owner.hpp"

namespace lumra::vpn::testing {
namespace {

using socks::route::Direct;

TEST_F(BridgeTest, ConnectionsAboveTheLimitAreClosedWithoutAByte) {
  auto options = short_options();
  options.max_connections = 4;
  options.handshake_timeout = std::chrono::hours(1);  // none of the relays counts as idle
  start_bridge(Direct{}, options);
  std::vector<socks::Socket> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(open_client(bridge_->port()));
    ASSERT_EQ(socks_connect(held.back(), ipv4_request("127.0.0.1", echo_->port())), 0);
  }
  auto extra = open_client(bridge_->port());
  (void)extra.write_all(Bytes{5, 1, 0});
  EXPECT_TRUE(read_to_end(extra).empty());

  held.pop_back();
  ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 3; }));
  auto next = open_client(bridge_->port());
  EXPECT_EQ(socks_connect(next, ipv4_request("127.0.0.1", echo_->port())), 0);
  EXPECT_TRUE(echo_round_trip(next, "accepted again"));
}

// Idle greetings from a local process (connected, nothing or half a
// greeting sent) never keep a page's connection out, long before the
// handshake time runs out; open connections are never the ones dropped.
TEST_F(BridgeTest, IdleGreetingsGiveTheirSlotsToAPage) {
  struct Case {
    const char* what;
    int open;  // established page connections held first
    int idle;  // then idle greetings
  };
  for (const Case c : {Case{"idle greetings alone, far more than the slots", 0, 20},
                       Case{"open connections and idle greetings fill every slot", 4, 2}}) {
    SCOPED_TRACE(c.what);
    auto options = short_options();
    options.max_connections = 6;
    options.max_handshakes = 3;
    options.handshake_timeout = std::chrono::minutes(5);
    start_bridge(Direct{}, options);
    std::vector<socks::Socket> open;
    for (int i = 0; i < c.open; ++i) {
      open.push_back(open_client(bridge_->port()));
      ASSERT_EQ(socks_connect(open.back(), ipv4_request("127.0.0.1", echo_->port())), 0);
    }
    std::vector<socks::Socket> idle;
    for (int i = 0; i < c.idle; ++i) {
      idle.push_back(open_client(bridge_->port()));
      if (i % 2 == 0) (void)idle.back().write_all(Bytes{5});  // half a greeting
    }
    // Every idle one is taken in (or dropped) before the page comes.
    ASSERT_TRUE(wait_until([&] {
      return bridge_->live_connections() ==
             static_cast<std::uint64_t>(c.open + std::min<int>(c.idle, options.max_handshakes));
    }));
    auto page = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(page, ipv4_request("127.0.0.1", echo_->port())), 0);
    EXPECT_TRUE(echo_round_trip(page, "page"));
    for (auto& held : open) EXPECT_TRUE(echo_round_trip(held, "still open"));
    idle.clear();
    open.clear();
    page = socks::Socket();
    ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
    bridge_.reset();
  }
}

// A local process holding every slot with open relays that move nothing
// never keeps a page out: the idlest gives its slot up (both its ends are
// closed), a relay that moved a byte since is kept. With none idle long
// enough the limit holds, as the test above shows.
TEST_F(BridgeTest, IdleRelaysGiveTheirSlotsToAPage) {
  auto options = short_options();
  options.max_connections = 4;
  options.handshake_timeout = std::chrono::seconds(3);  // idle relays give way after 300 ms
  const auto evict_idle = options.handshake_timeout / 10;
  start_bridge(Direct{}, options);
  std::vector<socks::Socket> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(open_client(bridge_->port()));
    ASSERT_EQ(socks_connect(held.back(), ipv4_request("127.0.0.1", echo_->port())), 0);
  }
  // All idle long enough but the last, which keeps moving bytes.
  const auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] {
    EXPECT_TRUE(echo_round_trip(held[3], "busy"));
    return std::chrono::steady_clock::now() - since > 3 * evict_idle;
  }));
  for (int page = 0; page < 3; ++page) {
    auto next = open_client(bridge_->port());
    ASSERT_EQ(socks_connect(next, ipv4_request("127.0.0.1", echo_->port())), 0) << page;
    EXPECT_TRUE(echo_round_trip(next, "page"));
    EXPECT_TRUE(read_to_end(held[page]).empty()) << "the idlest, oldest first, was closed";
    ASSERT_TRUE(echo_round_trip(held[3], "busy"));
    held[page] = std::move(next);
  }
  EXPECT_TRUE(echo_round_trip(held[3], "still open"));
}

// With no data from the page for the idle time, the page-to-destination
// direction ends and the destination sees end of stream.
TEST_F(BridgeTest, IdleConnectionEndsAfterTheIdleTimeout) {
  std::atomic<bool> saw_end{false};
  LoopbackServer quiet([&](const socks::Socket& sock) {
    (void)sock.set_timeouts(std::chrono::seconds(10));
    std::array<std::uint8_t, 16> buffer{};
    auto n = sock.read_some(buffer);
    saw_end = n && *n == 0;
  });
  auto options = short_options();
  options.relay_idle_timeout = std::chrono::milliseconds(150);
  start_bridge(Direct{}, options);
  auto client = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(client, ipv4_request("127.0.0.1", quiet.port())), 0);
  EXPECT_TRUE(wait_until([&] { return saw_end.load(); }));
  EXPECT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  EXPECT_TRUE(read_to_end(client).empty());
}

TEST_F(BridgeTest, PeerOwnerIsOurUser) {
  auto listener = socks::Socket::listen_tcp(socks::SocketAddress::loopback_v4(0), 1);
  ASSERT_TRUE(listener);
  auto client = open_client(listener->local_address()->port());
  socks::Socket accepted;
  ASSERT_TRUE(wait_until([&] {
    auto sock = listener->accept();
    if (sock) accepted = std::move(*sock);
    return accepted.valid();
  }));
  auto owner = socks::tcp_peer_uid(accepted);
  ASSERT_TRUE(owner) << owner.error().message;
  EXPECT_EQ(*owner, geteuid());
}

// Child body: connect as `nobody`, greet, and report through the exit code
// whether the bridge closed without a byte (0), answered (1) or failed (2).
[[noreturn]] void connect_as_nobody(std::uint16_t port) {
  // The raw call changes only this (single) thread of the forked child.
  if (syscall(SYS_setgid, 65534) != 0 || syscall(SYS_setuid, 65534) != 0) _exit(2);
  auto sock = socks::Socket::connect_tcp(socks::SocketAddress::loopback_v4(port), std::chrono::seconds(5));
  if (!sock || !sock->set_timeouts(std::chrono::seconds(5))) _exit(2);
  const std::uint8_t greeting[3] = {5, 1, 0};
  if (!sock->write_all(greeting)) _exit(0);  // a reset also means refused
  std::uint8_t reply[2];
  auto n = sock->read_some(reply);
  if (!n) _exit(n.error().kind == socks::IoErrorKind::timed_out ? 2 : 0);
  _exit(*n == 0 ? 0 : 1);
}

TEST_F(BridgeTest, ConnectionFromAnotherUserIsClosed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody; skipped";
  start_bridge(Direct{});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) connect_as_nobody(bridge_->port());
  int status = 0;
  const bool ended = wait_until([&] { return waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the bridge answered another user; 2: the child failed";
  // Our own user is still served.
  auto client = open_client(bridge_->port());
  EXPECT_EQ(socks_connect(client, ipv4_request("127.0.0.1", echo_->port())), 0);
}

}  // namespace
}  // namespace lumra::vpn::testing
