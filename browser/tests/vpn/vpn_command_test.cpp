/*
 * Exercises the VPN panel's messages in both directions: JSON commands are parsed and dispatched
 * to the fixture's recording services, and state is turned back into the JSON keys the page reads.
 * Steps within a test build on each other, so a proxy address is saved before the switch to it,
 * and a login stays until another save replaces or clears it. The JSON view is a snapshot, so it
 * is built anew after each change of state, settings or time.
 */
#include "vpn/vpn_command.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vpn/vpn_fixture.hpp"
#include "vpn/vpn_view_model.hpp"

namespace lumra::vpn::testing {
namespace {

TEST(VpnCommandParse, MissingOrNonStringMembersAreEmpty) {
  const auto command = parse_vpn_command(nlohmann::json::parse(
      R"({"cmd":"vpn","action":"proxySave","host":"h","port":1080,"user":null,"password":["x"]})"));
  EXPECT_EQ(command.action, "proxySave");
  EXPECT_EQ(command.host, "h");
  // The JSON number 1080 is not converted to text: a member that is not a string counts as
  // missing, just as null and the array do.
  EXPECT_EQ(command.port, "");
  EXPECT_EQ(command.user, "");
  EXPECT_EQ(command.password, "");
  // A root that is not an object gives an empty command instead of an exception.
  EXPECT_EQ(parse_vpn_command(nlohmann::json::parse("[1,2]")).action, "");
}

TEST_F(VpnRoutesTest, CommandsReachTheirHandlers) {
  // The fixture's find_tor accepts just this path, so the check command can only succeed with it
  // set.
  settings_.tor_path = "/usr/bin/tor";
  handle_vpn_command(state_, services_, parse_vpn_command(nlohmann::json::parse(R"({"action":"check"})")));
  EXPECT_TRUE(state_.tor_found);
  handle_vpn_command(state_, services_, vpn_command("country", "de"));
  handle_vpn_command(state_, services_, vpn_command("torPath", "", "/opt/tor"));
  handle_vpn_command(state_, services_, vpn_command("privateTor"));
  // An unknown action and an empty one must leave no record, so the list below holds three calls
  // from the five commands before it.
  handle_vpn_command(state_, services_, vpn_command("reboot"));
  handle_vpn_command(state_, services_, vpn_command(""));
  EXPECT_EQ(calls_, (std::vector<std::string>{"country:de", "torPath:/opt/tor", "privateTor"}));

  handle_vpn_command(state_, services_, proxy_save("127.0.0.1", "1080", "alice", "pw"));
  EXPECT_EQ(settings_.proxy_port, "1080");
  EXPECT_EQ(login_, (socks::SocksCredentials{"alice", "pw"}));
  handle_vpn_command(state_, services_, vpn_command("proxy"));
  // The saved port text "1080" has become the number 1080, and the route carries the login saved
  // with it.
  EXPECT_EQ(state_.bridge->route(), socks::VpnRoute(socks::route::Upstream{"127.0.0.1", 1080, login_}));
  handle_vpn_command(state_, services_, proxy_save("127.0.0.1", "1080"));
  EXPECT_FALSE(login_) << "an empty user name clears the login";

  // A login that cannot be kept protected is said so, not dropped in silence.
  login_storable_ = false;
  handle_vpn_command(state_, services_, proxy_save("127.0.0.1", "1081", "bob", "secret"));
  EXPECT_EQ(state_.error, text_login_not_saved);
  EXPECT_EQ(status_, text_login_not_saved);
  EXPECT_EQ(settings_.proxy_port, "1081") << "the address itself is kept";
  login_storable_ = true;

  // Stops are compared with an earlier count because the switch to the proxy may already have
  // asked for one. Starts are an absolute count, so no earlier command may have requested Tor.
  const int stops = tor_stops_;
  handle_vpn_command(state_, services_, vpn_command("torRestart"));
  EXPECT_EQ(tor_stops_, stops + 1);
  EXPECT_EQ(tor_starts_, 1);
}

TEST_F(VpnRoutesTest, ViewModelKeys) {
  settings_ = {"off", "", "/usr/bin/tor", "127.0.0.1", "+1080"};
  nlohmann::json view = nlohmann::json::object();
  write_vpn_keys(build_vpn_view_model(state_, settings_, std::nullopt, now_), view);
  // Without a bridge the port is null rather than 0, while the counters are plain zeros. The
  // settings are shown as typed, including the plus sign.
  EXPECT_TRUE(view["vpnPort"].is_null());
  EXPECT_EQ(view["vpnConnections"], 0);
  EXPECT_EQ(view["vpnUptime"], 0);
  EXPECT_EQ(view["vpnActive"], false);
  EXPECT_EQ(view["vpnProxyPort"], "+1080");
  EXPECT_EQ(view["vpnTorPath"], "/usr/bin/tor");

  settings_.proxy_port = "1080";
  switch_vpn_route(state_, services_, "proxy");
  // 75,900 ms must show as 75: uptime is cut to whole seconds, not rounded to 76.
  now_ += std::chrono::milliseconds(75'900);
  view = nlohmann::json::object();
  write_vpn_keys(build_vpn_view_model(state_, settings_, socks::SocksCredentials{"alice", "pw"}, now_), view);
  EXPECT_EQ(view["vpnPort"], state_.bridge->port());
  EXPECT_EQ(view["vpnUptime"], 75);
  EXPECT_EQ(view["vpnActive"], true);
  EXPECT_EQ(view["vpnRoute"], "proxy");
  EXPECT_EQ(view["vpnProxyUser"], "alice");
  // Searching the whole dump covers every key and value, wherever the password might turn up; no
  // expected key contains "pw".
  EXPECT_EQ(view.dump().find("pw"), std::string::npos) << "the password never reaches the page";
  const std::vector<std::string> keys = {"vpnActive", "vpnBusy", "vpnBytesDown", "vpnBytesUp", "vpnConnections",
                                         "vpnCountry", "vpnError", "vpnInForce", "vpnPort", "vpnPrivateTor", "vpnProxyHost",
                                         "vpnProxyPort", "vpnProxyUser", "vpnRoute", "vpnTorAvailable",
                                         "vpnTorPath", "vpnUptime"};
  std::vector<std::string> seen;
  // nlohmann::json iterates object keys in sorted order, so the expected list is alphabetical. A
  // key that is added, dropped or renamed fails the comparison.
  for (const auto& [key, value] : view.items()) seen.push_back(key);
  EXPECT_EQ(seen, keys);
}

// The route the panel marks is the one the tabs take: a Tor start that
// failed leaves them where they were, whatever was chosen.
TEST_F(VpnRoutesTest, TheRouteInForceFollowsTheBridgeNotTheChoice) {
  settings_.proxy_port = "1080";
  settings_.proxy_host = "127.0.0.1";
  // Gives the chosen route first and the one in force second.
  const auto in_force = [&] {
    nlohmann::json view = nlohmann::json::object();
    write_vpn_keys(build_vpn_view_model(state_, settings_, std::nullopt, now_), view);
    return std::pair{view["vpnRoute"].get<std::string>(), view["vpnInForce"].get<std::string>()};
  };
  using Seen = std::pair<std::string, std::string>;
  // The fixture only counts Tor starts, so the outcome is delivered by hand, as the background
  // start would do.
  const auto tor_fails = [&] {
    switch_vpn_route(state_, services_, "tor");
    on_tor_result(state_, services_, std::unexpected(std::string("Программа tor не найдена.")));
  };
  EXPECT_EQ(in_force(), (Seen{"off", "off"}));
  tor_fails();
  EXPECT_EQ(in_force(), (Seen{"tor", "off"}));
  switch_vpn_route(state_, services_, "proxy");
  EXPECT_EQ(in_force(), (Seen{"proxy", "proxy"}));
  switch_vpn_route(state_, services_, "tor");
  EXPECT_EQ(in_force(), (Seen{"tor", "proxy"})) << "still on the proxy while Tor starts";
  on_tor_result(state_, services_, std::unexpected(std::string("Программа tor не найдена.")));
  EXPECT_EQ(in_force(), (Seen{"tor", "proxy"}));
  switch_vpn_route(state_, services_, "tor");
  // Only a successful result moves the bridge; until then the second value stays "proxy", through
  // the wait and the failure alike.
  on_tor_result(state_, services_, std::uint16_t{9050});
  EXPECT_EQ(in_force(), (Seen{"tor", "tor"}));
  switch_vpn_route(state_, services_, "off");
  EXPECT_EQ(in_force(), (Seen{"off", "off"}));
}

}  // namespace
}  // namespace lumra::vpn::testing
