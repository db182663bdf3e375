/*
 * Opens real SOCKS connections through a running bridge and checks where the bytes end up on each
 * route: straight to the echo server, or through a stub proxy that records what it was asked for.
 * A test starts the bridge, performs the handshake with the test client, and proves the path by an
 * echo round trip or by the stub's request list. Cases that reuse the fixture's bridge member wait
 * for zero live connections first, so one round's relays cannot disturb the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "vpn/socks/bridge_fixture.hpp"

namespace lumra::vpn::testing {
namespace {

using socks::route::Direct;
using socks::route::Tor;
using socks::route::Upstream;
using socks::route::Warp;

// The resolver does not know "[::1]", so that case passes only if the bridge reads the bracketed
// text as an IPv6 address. Two requests reach each echo server, which gives the total of 4.
TEST_F(BridgeTest, DirectConnectByIpv4DomainAndIpv6) {
  LoopbackServer echo6(echo_handler, /*ipv6=*/true);
  start_bridge(Direct{});
  const std::vector<std::pair<std::string, Bytes>> requests = {
      {"ipv4", ipv4_request("127.0.0.1", echo_->port())},
      {"domain", domain_request("echo.test", echo_->port())},
      {"ipv6", ipv6_request("::1", echo6.port())},
      {"bracketed ipv6 as a domain", domain_request("[::1]", echo6.port())},
  };
  for (const auto& [name, request] : requests) {
    auto client = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(client, request), 0) << name;
    EXPECT_TRUE(echo_round_trip(client, "hello through " + name)) << name;
  }
  EXPECT_EQ(echo_->accepted() + echo6.accepted(), 4);
}

// Speaks the protocol by hand because the exact reply bytes matter here. The two-byte method
// answer has to be read first, or it would be taken for the start of the reply. The expected reply
// is version 5, code 0, a reserved 0, address type 1, then four address bytes and two port bytes,
// all zero.
TEST_F(BridgeTest, ReplyIsTenBytesWithUnspecifiedBoundAddress) {
  start_bridge(Direct{});
  auto client = open_client(bridge_->port());
  ASSERT_TRUE(client.write_all(Bytes{5, 1, 0}));
  std::array<std::uint8_t, 2> method{};
  ASSERT_TRUE(client.read_exact(method));
  ASSERT_TRUE(client.write_all(ipv4_request("127.0.0.1", echo_->port())));
  std::array<std::uint8_t, 10> reply{};
  ASSERT_TRUE(client.read_exact(reply));
  EXPECT_EQ(reply, (std::array<std::uint8_t, 10>{5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

// The upstream sees the destination as the browser named it; with a
// password route it must have authenticated first.
TEST_F(BridgeTest, UpstreamWithAndWithoutUserPassword) {
  struct Case {
    std::string name;
    std::optional<socks::SocksCredentials> required, given;
  };
  const socks::SocksCredentials good{"alice", "s3cret"};
  // In the third case the stub wants method 0 although the bridge holds credentials, so the bridge
  // must still offer "no authentication" next to the password method. The stub then records an
  // empty user name.
  const std::vector<Case> cases = {{"no auth", std::nullopt, std::nullopt},
                                   {"user/password", good, good},
                                   {"credentials given, proxy needs none", std::nullopt, good}};
  for (const auto& c : cases) {
    Socks5Stub stub({c.required, 0, {{"echo.test", "127.0.0.1"}}});
    start_bridge(Upstream{"127.0.0.1", stub.port(), c.given});
    auto client = open_client(bridge_->port());
    ASSERT_EQ(socks_connect(client, domain_request("echo.test", echo_->port())), 0) << c.name;
    EXPECT_TRUE(echo_round_trip(client, "via upstream")) << c.name;
    client.close();
    // The stub stores a request before it answers, so after a successful connect the entry is
    // already there.
    const auto seen = stub.requests();
    ASSERT_EQ(seen.size(), 1u) << c.name;
    // Type 3 with the original name shows that the bridge left the lookup to the proxy, even
    // though its own resolver knows echo.test.
    EXPECT_EQ(seen[0].atyp, 3);
    EXPECT_EQ(seen[0].host, "echo.test");
    EXPECT_EQ(seen[0].port, echo_->port());
    EXPECT_EQ(seen[0].username, c.required ? c.required->username : "");
    // The stub dies at the end of this round and the next start_bridge replaces the bridge, so the
    // relay has to be gone by now.
    ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  }
}

// One stub serves both rounds, so its list grows to two entries and seen[1] belongs to the Tor
// round. These routes carry just a port; the host is implied to be loopback.
TEST_F(BridgeTest, WarpAndTorGoThroughTheirLoopbackSocksPort) {
  Socks5Stub stub({std::nullopt, 0, {{"echo.test", "127.0.0.1"}}});
  for (const socks::VpnRoute& route : {socks::VpnRoute(Warp{stub.port()}), socks::VpnRoute(Tor{stub.port()})}) {
    start_bridge(route);
    auto client = open_client(bridge_->port());
    ASSERT_EQ(socks_connect(client, domain_request("echo.test", echo_->port())), 0);
    EXPECT_TRUE(echo_round_trip(client, "through the route's port"));
    client.close();
    ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  }
  const auto seen = stub.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].host, "echo.test");
  EXPECT_EQ(seen[1].port, echo_->port());
}

// Addresses are passed on as addresses; the stub refuses them, so nothing
// leaves the machine.
TEST_F(BridgeTest, UpstreamGetsAddressTypesAsTheBrowserSentThem) {
  // A forced reply of 4 makes the stub record the request and refuse without connecting. The
  // client still has to see 5, which shows the code is translated rather than copied.
  Socks5Stub stub({std::nullopt, 4, {}});
  start_bridge(Upstream{"127.0.0.1", stub.port(), std::nullopt});
  const std::vector<Bytes> requests = {domain_request("[2001:db8::1]", 80), ipv6_request("2001:db8::2", 81),
                                       ipv4_request("192.0.2.3", 82)};
  for (const Bytes& request : requests) {
    auto client = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(client, request), 5);  // any upstream refusal becomes 05
  }
  const auto seen = stub.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The first request was sent as a domain, "[2001:db8::1]", yet arrives as type 4 without
  // brackets: an address literal in a domain field is turned into a real address.
  EXPECT_EQ(seen[0].atyp, 4);
  EXPECT_EQ(seen[0].host, "2001:db8::1");
  EXPECT_EQ(seen[1].atyp, 4);
  EXPECT_EQ(seen[1].host, "2001:db8::2");
  EXPECT_EQ(seen[2].atyp, 1);
  EXPECT_EQ(seen[2].host, "192.0.2.3");
  EXPECT_EQ(seen[2].port, 82);
}

TEST_F(BridgeTest, LocalDestinationsBypassTheRoute) {
  Socks5Stub stub;
  start_bridge(Tor{stub.port()});
  // The resolver's map is case-sensitive and lists "LOCALHOST" in capitals, so a lowercased name
  // would not resolve there.
  for (const Bytes& request : {ipv4_request("127.0.0.1", echo_->port()), domain_request("LOCALHOST", echo_->port())}) {
    auto client = open_client(bridge_->port());
    ASSERT_EQ(socks_connect(client, request), 0);
    EXPECT_TRUE(echo_round_trip(client, "local"));
  }
  EXPECT_TRUE(stub.requests().empty());
}

TEST_F(BridgeTest, UpstreamUsesOnlyTheFirstAddressOfItsName) {
  Socks5Stub stub({std::nullopt, 0, {{"echo.test", "127.0.0.1"}}});
  // The resolver reads names_ without a lock, so new entries go in before the bridge starts.
  names_["proxy.test"] = {"127.0.0.1"};
  names_["dead-first.test"] = {"127.0.0.2", "127.0.0.1"};
  start_bridge(Upstream{"proxy.test", stub.port(), std::nullopt});
  auto client = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(client, ipv4_request("127.0.0.1", echo_->port())), 0);  // local: direct
  client = open_client(bridge_->port());
  EXPECT_EQ(socks_connect(client, domain_request("echo.test", echo_->port())), 0);
  EXPECT_EQ(stub.requests().size(), 1u);
  bridge_->set_route(Upstream{"dead-first.test", stub.port(), std::nullopt});
  client = open_client(bridge_->port());
  EXPECT_EQ(socks_connect(client, domain_request("echo.test", echo_->port())), 5);  // 127.0.0.2 refuses
  EXPECT_EQ(stub.requests().size(), 1u);
}

TEST_F(BridgeTest, ByteCountersCountEachDirection) {
  LoopbackServer talker([](const socks::Socket& sock) {
    std::array<std::uint8_t, 10> in{};
    if (!sock.read_exact(in)) return;
    const std::vector<std::uint8_t> out(30'000, 0x5A);
    (void)sock.write_all(out);
  });
  start_bridge(Direct{});
  auto client = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(client, ipv4_request("127.0.0.1", talker.port())), 0);
  ASSERT_TRUE(client.write_all(Bytes(10, 1)));
  EXPECT_EQ(read_to_end(client).size(), 30'000u);
  client.close();
  // The counters are compared once the relay has ended, when they can no longer grow. The totals
  // are exactly 10 and 30,000, so handshake bytes are not counted.
  ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  EXPECT_EQ(bridge_->bytes_up(), 10u);
  EXPECT_EQ(bridge_->bytes_down(), 30'000u);
}

// Bulk data in both directions while the far side hangs up: the relay ends
// the connection quietly (a write into the closed socket must not end the
// program), and the bridge keeps serving.
TEST_F(BridgeTest, AFarSideThatHangsUpMidStreamEndsOnlyItsConnection) {
  LoopbackServer quitter([](const socks::Socket& sock) {
    std::vector<std::uint8_t> some(4096);
    (void)sock.read_exact(some);
    sock.shutdown_both();
  });
  start_bridge(Direct{});
  for (int round = 0; round < 3; ++round) {
    auto client = open_client(bridge_->port());
    ASSERT_EQ(socks_connect(client, ipv4_request("127.0.0.1", quitter.port())), 0);
    const Bytes block(1 << 20, 0x42);
    // Offers up to 16 MiB, far more than the 4096 bytes the far side reads, so the bridge is still
    // writing when that side shuts down. The loop stops early once the client's own write fails.
    for (int i = 0; i < 16 && client.write_all(block); ++i) {
    }
    (void)read_to_end(client);
  }
  ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  auto client = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(client, ipv4_request("127.0.0.1", echo_->port())), 0);
  EXPECT_TRUE(echo_round_trip(client, "still serving"));
}

TEST_F(BridgeTest, StoppingClosesTheListener) {
  start_bridge(Direct{});
  // The port has to be read before reset() destroys the bridge. With bridge_ null, TearDown also
  // skips its check for live connections.
  const auto port = bridge_->port();
  bridge_.reset();
  auto refused = socks::Socket::connect_tcp(socks::SocketAddress::loopback_v4(port), std::chrono::seconds(5));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, socks::IoErrorKind::connection_refused);
}

}  // namespace
}  // namespace lumra::vpn::testing
