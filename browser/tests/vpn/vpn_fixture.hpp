/*
 * Provides command builders and a fixture whose services are lambdas over its own members. A test
 * sets the inputs, such as settings or installed programs, runs a command on state_ and services_,
 * and then reads the records. Nothing happens in the background on Tor's side: a start is only
 * counted, and the test reports its outcome itself. Time stands still unless the test moves now_.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn/route_switch.hpp"
#include "vpn/vpn_command.hpp"
#include "vpn/vpn_services.hpp"
#include "vpn/vpn_state.hpp"
#include "vpn/testing/socks_test_client.hpp"

namespace lumra::vpn::testing {

// A "vpn" command with only these members set.
inline VpnCommand vpn_command(std::string action, std::string value = "", std::string path = "") {
  VpnCommand command;
  command.action = std::move(action);
  command.value = std::move(value);
  command.path = std::move(path);
  return command;
}

inline VpnCommand proxy_save(std::string host, std::string port, std::string user = "", std::string password = "") {
  VpnCommand command;
  command.action = "proxySave";
  command.host = std::move(host);
  command.port = std::move(port);
  command.user = std::move(user);
  command.password = std::move(password);
  return command;
}

// The rest of the program as plain records: every seam writes down what it
// was asked to do. The bridge is real.
class VpnRoutesTest : public ::testing::Test {
 protected:
  VpnRoutesTest() {
    // The lambdas capture this, so a copy of services_ must not be used after the fixture is gone.
    services_.read_settings = [this] { return settings_; };
    services_.write_settings = [this](const VpnSettings& s) { settings_ = s; };
    // Stores the settings as they are at the moment of saving, so a save made before the write
    // would show the old values.
    services_.save_store = [this] { saved_.push_back(settings_); };
    services_.read_proxy_credentials = [this] { return login_; };
    services_.write_proxy_credentials = [this](const std::optional<socks::SocksCredentials>& l) {
      // A refusal leaves login_ as it was and reports false, which the caller has to turn into a
      // visible error.
      if (!login_storable_) return false;
      login_ = l;
      return true;
    };
    services_.set_status = [this](const std::string& text) { status_ = text; };
    services_.push_ui = [this] { ++pushes_; };
    // The port is recorded at the time of the call, which lets a test check that tabs_port was
    // updated before the views were re-created.
    services_.recreate_tab_web_views = [this] { recreated_.push_back(state_.tabs_port); };
    services_.set_vpn_context = [this](std::optional<std::uint16_t> port) { contexts_.push_back(port); };
    services_.start_tor = [this] { ++tor_starts_; };
    services_.stop_tor = [this] { ++tor_stops_; };
    services_.find_tor = [this](const std::string& path) { return path == "/usr/bin/tor" && tor_installed_; };
    services_.set_tor_country = [this](const std::string& v) { calls_.push_back("country:" + v); };
    services_.set_tor_path = [this](const std::string& v) { calls_.push_back("torPath:" + v); };
    services_.open_private_tor_window = [this] { calls_.push_back("privateTor"); };
    services_.find_warp_cli = [this] { return warp_installed_; };
    services_.start_warp_action = [this](const std::string& a) { warp_actions_.push_back(a); };
    services_.now = [this] { return now_; };
  }

  void TearDown() override {
    if (state_.bridge) {
      // The bridge notices closed sockets a moment after the test body drops them, so the count is
      // polled, for up to 10 seconds by default, instead of being read once.
      EXPECT_TRUE(wait_until([&] { return state_.bridge->live_connections() == 0; }));
    }
  }

  // Needs a bridge to exist; the pointer is not checked.
  socks::VpnRoute bridge_route() const { return state_.bridge->route(); }

  VpnState state_;
  VpnServices services_;
  VpnSettings settings_;
  std::optional<socks::SocksCredentials> login_;
  bool login_storable_ = true;
  std::vector<VpnSettings> saved_;
  std::string status_;
  int pushes_ = 0;
  std::vector<std::optional<std::uint16_t>> recreated_;  // tabs_port as the re-created views saw it
  std::vector<std::optional<std::uint16_t>> contexts_;
  int tor_starts_ = 0;
  int tor_stops_ = 0;
  bool tor_installed_ = true;
  bool warp_installed_ = true;
  std::vector<std::string> warp_actions_;
  std::vector<std::string> calls_;
  // Starting 1000 hours past the epoch makes a start time left at zero stand out as a huge uptime.
  Clock::time_point now_ = Clock::time_point(std::chrono::hours(1000));
};

}  // namespace lumra::vpn::testing
