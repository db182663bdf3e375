#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "vpn/vpn_services.hpp"
#include "vpn/vpn_state.hpp"

namespace lumra::vpn {

// The UI page's "vpn" command; a member that is missing or not a string is "".
struct VpnCommand {
  std::string action;
  std::string value;     // "country"
  std::string path;      // "torPath"
  std::string host;      // "proxySave"
  std::string port;      // "proxySave"
  std::string user;      // "proxySave": empty means no login
  std::string password;  // "proxySave"
};

[[nodiscard]] VpnCommand parse_vpn_command(const nlohmann::json& message);

// Runs one "vpn" command; unknown actions are ignored.
void handle_vpn_command(VpnState& state, const VpnServices& services, const VpnCommand& command);

}  // namespace lumra::vpn
