#pragma once

// The browser's side of SOCKS5, byte by byte, for driving the bridge.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vpn/socks/socket.hpp"

namespace lumra::vpn::testing {

using Bytes = std::vector<std::uint8_t>;

// A blocking client socket to 127.0.0.1:port with 5 s timeouts.
socks::Socket open_client(std::uint16_t port);

Bytes ipv4_request(std::string_view ip, std::uint16_t port);
Bytes ipv6_request(std::string_view ip, std::uint16_t port);
Bytes domain_request(std::string_view host, std::uint16_t port);

// Greets with "no authentication", sends the request and gives the reply
// code, or none when the bridge closed without a full reply.
std::optional<std::uint8_t> socks_connect(const socks::Socket& client, const Bytes& request);

// Everything the peer sends until it closes (or the read times out).
Bytes read_to_end(const socks::Socket& sock);

// Sends `payload` and reads the same number of bytes back.
bool echo_round_trip(const socks::Socket& sock, const std::string& payload);

// Polls `done` until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace lumra::vpn::testing
