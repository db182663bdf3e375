/*
 * Gives each test a fresh echo server and a way to start a bridge whose name lookups come from a
 * map in the fixture, so no real DNS is involved. A test may edit the map, starts the bridge with
 * a route, and on the way out the fixture checks that the bridge has let go of its connections.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "vpn/socks/socks_bridge.hpp"
#include "vpn/testing/loopback_servers.hpp"
#include "vpn/testing/socks_test_client.hpp"

namespace lumra::vpn::testing {

// A bridge with short limits and a resolver that knows only the names a
// test gives it, beside a real echo server on 127.0.0.1.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { echo_ = std::make_unique<LoopbackServer>(echo_handler); }

  // Runs before the members are destroyed. A relay that outlives the test's sockets fails the test
  // here.
  void TearDown() override {
    if (bridge_) {
      EXPECT_TRUE(wait_until([&] { return bridge_->live_connections() == 0; }));
    }
  }

  socks::BridgeOptions short_options() {
    socks::BridgeOptions options;
    options.handshake_timeout = std::chrono::seconds(5);
    options.connect_timeout = std::chrono::seconds(5);
    options.upstream_handshake_timeout = std::chrono::seconds(5);
    options.relay_idle_timeout = std::chrono::seconds(10);
    options.resolver = [this](const std::string& host, std::uint16_t port)
        -> std::expected<std::vector<socks::SocketAddress>, socks::IoError> {
      const auto found = names_.find(host);
      if (found == names_.end()) return std::unexpected(socks::IoError{socks::IoErrorKind::other, "unknown name"});
      std::vector<socks::SocketAddress> out;
      // The strings in names_ must be IP literals, since the parsed result is dereferenced
      // directly.
      for (const auto& ip : found->second) out.push_back(*socks::SocketAddress::from_ip(ip, port));
      return out;
    };
    return options;
  }

  void start_bridge(socks::VpnRoute route) { start_bridge(std::move(route), short_options()); }
  void start_bridge(socks::VpnRoute route, socks::BridgeOptions options) {
    auto bridge = socks::SocksBridge::start(std::move(route), std::move(options));
    ASSERT_TRUE(bridge) << bridge.error().message;
    // Replaces an earlier bridge only after the new one is running, so a second call changes the
    // port.
    bridge_ = std::move(*bridge);
  }

  // Only names listed here resolve; a listed name with no addresses resolves to nothing.
  std::map<std::string, std::vector<std::string>> names_ = {{"echo.test", {"127.0.0.1"}},
                                                            {"LOCALHOST", {"127.0.0.1"}},
                                                            {"nothing.test", {}}};
  std::unique_ptr<LoopbackServer> echo_;
  // Declared last and so destroyed first: its resolver captures this and reads names_.
  std::unique_ptr<socks::SocksBridge> bridge_;
};

}  // namespace lumra::vpn::testing
