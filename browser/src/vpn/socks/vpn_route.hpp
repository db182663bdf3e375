#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lumra::vpn::socks {

// User name and password for an upstream SOCKS5 proxy (each 1 to 255 bytes).
struct SocksCredentials {
  std::string username;
  std::string password;
  bool operator==(const SocksCredentials&) const = default;
};

// Where the bridge sends a connection whose destination is not this machine.
namespace route {
struct Direct {
  bool operator==(const Direct&) const = default;
};
struct Warp {  // WARP's local SOCKS5 proxy on 127.0.0.1
  std::uint16_t port = 0;
  bool operator==(const Warp&) const = default;
};
struct Tor {  // the Tor child's SOCKS port on 127.0.0.1
  std::uint16_t port = 0;
  bool operator==(const Tor&) const = default;
};
struct Upstream {  // the user's own SOCKS5 proxy
  std::string host;
  std::uint16_t port = 0;
  std::optional<SocksCredentials> credentials;
  bool operator==(const Upstream&) const = default;
};
// Fail-closed: every CONNECT, local ones included, is refused with
// "connection not allowed" (a private Tor session before Tor is ready).
struct Blocked {
  bool operator==(const Blocked&) const = default;
};
}  // namespace route

using VpnRoute = std::variant<route::Direct, route::Warp, route::Tor, route::Upstream, route::Blocked>;

}  // namespace lumra::vpn::socks
