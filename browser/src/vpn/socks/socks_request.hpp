#pragma once

// The browser side of a SOCKS5 handshake as the bridge reads it: the
// greeting, then one CONNECT request. The bytes come from any local process
// of our user, so every length is read as given and nothing is trusted.

#include <cstdint>
#include <optional>
#include <string>

#include "vpn/socks/socket.hpp"

namespace lumra::vpn::socks {

struct ConnectRequest {
  std::string host;  // an IP address as text, or a domain as UTF-8 (invalid bytes replaced)
  std::uint16_t port = 0;
};

// Every reply carries the bound address 0.0.0.0:0, never the real one.
bool send_reply(const Socket& browser, std::uint8_t rep);

// Greeting: only "no authentication" is ever chosen. False ends the connection.
[[nodiscard]] bool accept_greeting(const Socket& browser);

// The CONNECT request; on anything else the refusal is already sent.
[[nodiscard]] std::optional<ConnectRequest> read_request(const Socket& browser);

}  // namespace lumra::vpn::socks
