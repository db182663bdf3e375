#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "vpn/socks/io_error.hpp"
#include "vpn/socks/socket.hpp"
#include "vpn/socks/socket_address.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn::socks {

struct Socks5ClientTimeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds handshake{15'000};
};

// Opens a CONNECT tunnel to host:port through the SOCKS5 server at `proxy`.
// Without credentials only "no authentication" is offered; with them the
// user name/password method as well. The returned socket has no timeouts.
[[nodiscard]] std::expected<Socket, IoError> socks5_connect(const SocketAddress& proxy, std::string_view host,
                                                            std::uint16_t port,
                                                            const std::optional<SocksCredentials>& credentials,
                                                            const Socks5ClientTimeouts& timeouts);

}  // namespace lumra::vpn::socks
