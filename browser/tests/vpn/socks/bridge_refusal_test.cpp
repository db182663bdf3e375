/*
 * Checks how the bridge says no: to bad greetings, to malformed or unsupported requests, to
 * failures behind it and on a blocked route. Each table row pairs the bytes sent with the expected
 * reply code, and every row gets its own client connection. The last test switches routes on a
 * running bridge and shows that the choice is made per connection, at connect time.
 */
#include <gtest/gtest.h>

#include <string>

#include "vpn/socks/bridge_fixture.hpp"

namespace lumra::vpn::testing {
namespace {

using socks::route::Blocked;
using socks::route::Direct;
using socks::route::Upstream;

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
  // Port 0 lets the system pick a free port. The listener is destroyed on return, which leaves a
  // number that was just free and now refuses connections.
  auto listener = socks::Socket::listen_tcp(socks::SocketAddress::loopback_v4(0), 1);
  return listener->local_address()->port();
}

TEST_F(BridgeTest, GreetingRules) {
  start_bridge(Direct{});
  struct Case {
    std::string name;
    Bytes greeting;
    Bytes answer;  // then the bridge closes, except after 05 00
  };
  const std::vector<Case> cases = {
      {"version 4", {4, 1, 0}, {}},
      {"no methods", {5, 0}, {5, 0xFF}},
      {"only user/password", {5, 1, 2}, {5, 0xFF}},
      {"user/password and none", {5, 2, 2, 0}, {5, 0}},
  };
  for (const auto& c : cases) {
    auto client = open_client(bridge_->port());
    ASSERT_TRUE(client.write_all(c.greeting)) << c.name;
    // After 05 00 the bridge waits for the request and keeps the connection open, so reading to
    // the end would block here. The other answers are followed by a close, and reading to the end
    // also proves that nothing extra was sent.
    if (c.answer == Bytes{5, 0}) {
      std::array<std::uint8_t, 2> got{};
      ASSERT_TRUE(client.read_exact(got)) << c.name;
      EXPECT_EQ(Bytes(got.begin(), got.end()), c.answer) << c.name;
    } else {
      EXPECT_EQ(read_to_end(client), c.answer) << c.name;
    }
  }
}

TEST_F(BridgeTest, RequestRefusalsCarryTheirReplyCodes) {
  start_bridge(Direct{});
  struct Case {
    std::string name;
    Bytes request;
    std::uint8_t rep;
  };
  // Several requests stop right after the offending byte, such as {5, 1, 0, 5}, whose address
  // length cannot be known. The bridge has to refuse from what it has; waiting for the rest would
  // run into the handshake timeout instead of giving the code.
  const std::vector<Case> cases = {
      {"BIND", {5, 2, 0, 1, 127, 0, 0, 1, 0, 80}, 0x07},
      {"UDP ASSOCIATE", {5, 3, 0, 1, 127, 0, 0, 1, 0, 80}, 0x07},
      {"address type 5", {5, 1, 0, 5}, 0x08},
      {"empty domain", {5, 1, 0, 3, 0}, 0x01},
      {"request version 4", {4, 1, 0, 1}, 0x01},
      {"reserved byte set", {5, 1, 1, 1}, 0x01},
      {"refused port", ipv4_request("127.0.0.1", closed_port()), 0x05},
      {"name with no addresses", domain_request("nothing.test", 80), 0x04},
      {"failed name lookup", domain_request("unknown.test", 80), 0x01},
      {"brackets only", domain_request("[]", 80), 0x01},
  };
  for (const auto& c : cases) {
    auto client = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(client, c.request), c.rep) << c.name;
    EXPECT_TRUE(read_to_end(client).empty()) << c.name << ": the bridge closes after a refusal";
  }
}

TEST_F(BridgeTest, UpstreamFailuresMapToReplyCodes) {
  Socks5Stub refusing({std::nullopt, 0x02, {}});
  Socks5Stub password({socks::SocksCredentials{"alice", "right"}, 0, {{"echo.test", "127.0.0.1"}}});
  names_["proxy-without-address.test"] = {};
  struct Case {
    std::string name;
    socks::route::Upstream route;
    Bytes request;
    std::uint8_t rep;
  };
  // A refusal by the proxy and a proxy that cannot be reached both give 05, a proxy name without
  // addresses gives 04, and failed authentication or an unusable domain gives 01.
  const std::vector<Case> cases = {
      {"upstream answers 02", {"127.0.0.1", refusing.port(), std::nullopt}, domain_request("a.test", 80), 0x05},
      {"upstream not listening", {"127.0.0.1", closed_port(), std::nullopt}, domain_request("a.test", 80), 0x05},
      {"proxy name without address", {"proxy-without-address.test", 1080, std::nullopt}, domain_request("a.test", 80), 0x04},
      {"wrong password", {"127.0.0.1", password.port(), socks::SocksCredentials{"alice", "wrong"}},
       domain_request("echo.test", 80), 0x01},
      {"password needed, none given", {"127.0.0.1", password.port(), std::nullopt}, domain_request("echo.test", 80), 0x01},
      {"brackets only", {"127.0.0.1", refusing.port(), std::nullopt}, domain_request("[]", 80), 0x01},
      // 100 invalid bytes become 300 bytes of U+FFFD: too long for the upstream's domain field.
      {"domain too long once repaired", {"127.0.0.1", refusing.port(), std::nullopt},
       domain_request(std::string(100, '\xFF'), 80), 0x01},
  };
  for (const auto& c : cases) {
    start_bridge(c.route);
    auto client = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(client, c.request), c.rep) << c.name;
    client.close();
    ASSERT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
  }
  // Three rows point at this stub, but the two with unusable domains are refused inside the
  // bridge, so just the "a.test" request is recorded.
  EXPECT_EQ(refusing.requests().size(), 1u) << "bad domains never reach the upstream";
  // The stub records a request only after authentication succeeds, so both password rows leave the
  // list empty.
  EXPECT_TRUE(password.requests().empty());
}

TEST_F(BridgeTest, BlockedRouteRefusesEveryConnectLocalOnesToo) {
  start_bridge(Blocked{});
  // Lowercase "localhost" is not in the resolver's map and a failed lookup would give 01. Getting
  // 02 shows that the block is applied before any lookup and before the loopback bypass.
  for (const Bytes& request : {ipv4_request("127.0.0.1", echo_->port()), domain_request("echo.test", echo_->port()),
                               domain_request("localhost", echo_->port())}) {
    auto client = open_client(bridge_->port());
    EXPECT_EQ(socks_connect(client, request), 0x02);
  }
  EXPECT_EQ(echo_->accepted(), 0);
}

TEST_F(BridgeTest, RouteSwitchLeavesOpenConnectionsOnTheirPath) {
  Socks5Stub stub({std::nullopt, 0, {{"echo.test", "127.0.0.1"}}});
  start_bridge(Upstream{"127.0.0.1", stub.port(), std::nullopt});
  auto through_stub = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(through_stub, domain_request("echo.test", echo_->port())), 0);
  const auto bridge_port = bridge_->port();

  // Changes the route in place: the listener and its port stay, and only connections made from
  // here on use the new route.
  bridge_->set_route(Direct{});
  auto direct = open_client(bridge_->port());
  ASSERT_EQ(socks_connect(direct, domain_request("echo.test", echo_->port())), 0);
  EXPECT_EQ(stub.requests().size(), 1u) << "the new connection went direct";

  bridge_->set_route(Blocked{});
  auto blocked = open_client(bridge_->port());
  EXPECT_EQ(socks_connect(blocked, domain_request("echo.test", echo_->port())), 0x02);

  EXPECT_TRUE(echo_round_trip(through_stub, "still on the upstream"));
  EXPECT_TRUE(echo_round_trip(direct, "still direct"));
  EXPECT_EQ(bridge_->port(), bridge_port);
  // The upstream and the direct connection are still counted; the blocked one is not.
  EXPECT_EQ(bridge_->live_connections(), 2u);
}

}  // namespace
}  // namespace lumra::vpn::testing
