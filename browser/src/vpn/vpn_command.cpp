/*
 * Turns a "vpn" message from the UI page into a VpnCommand and runs it. parse_vpn_command flattens
 * the JSON into strings without rejecting anything, and handle_vpn_command then picks the branch
 * by action alone. The work is done by the route functions, which change VpnState, and by the
 * callbacks in VpnServices.
 */
#include "vpn/vpn_command.hpp"

#include <nlohmann/json.hpp>

#include "vpn/route_switch.hpp"

namespace lumra::vpn {
namespace {

std::string text_member(const nlohmann::json& message, const char* name) {
  if (!message.is_object()) return {};
  const auto found = message.find(name);
  // The type is tested before get, which would throw on a mismatch. A port sent as the number 1080
  // therefore becomes "", not "1080".
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void check_tor(VpnState& state, const VpnServices& services) {
  state.tor_found = services.find_tor(services.read_settings().tor_path);
  services.push_ui();
}

void restart_tor(VpnState& state, const VpnServices& services) {
  // The old child is stopped and the state told so before the new start begins.
  services.stop_tor();
  on_tor_stopped(state);
  services.start_tor();
}

std::optional<socks::SocksCredentials> login_of(const VpnCommand& command) {
  // Without a user name a password is dropped too.
  if (command.user.empty()) return std::nullopt;
  return socks::SocksCredentials{command.user, command.password};
}

}  // namespace

VpnCommand parse_vpn_command(const nlohmann::json& message) {
  // Filled by position, so the order must match the fields of VpnCommand; all are strings, and a
  // swapped pair would still compile.
  return {text_member(message, "action"), text_member(message, "value"), text_member(message, "path"),
          text_member(message, "host"),   text_member(message, "port"),  text_member(message, "user"),
          text_member(message, "password")};
}

void handle_vpn_command(VpnState& state, const VpnServices& services, const VpnCommand& command) {
  const std::string& action = command.action;
  if (action == route_name::off || action == route_name::proxy || action == route_name::warp ||
      action == route_name::tor) {
    // The action itself is the name of the route to switch to.
    switch_vpn_route(state, services, action);
  } else if (action == "check") {
    check_tor(state, services);
  } else if (action == "country") {
    services.set_tor_country(command.value);
  } else if (action == "torPath") {
    services.set_tor_path(command.path);
  } else if (action == "proxySave") {
    set_vpn_proxy(state, services, command.host, command.port, login_of(command));
  } else if (action == "torRestart") {
    restart_tor(state, services);
  } else if (action == "privateTor") {
    services.open_private_tor_window();
  }
}

}  // namespace lumra::vpn
