#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "vpn/socks/io_error.hpp"
#include "vpn/socks/socket_address.hpp"

namespace lumra::vpn::socks {

// Turns a host name and port into addresses, in the order to try them. An
// empty list is a successful lookup that found nothing. Injectable so tests
// need no DNS.
using Resolver =
    std::function<std::expected<std::vector<SocketAddress>, IoError>(const std::string& host, std::uint16_t port)>;

// The system's resolver (getaddrinfo). Numeric addresses need no lookup.
[[nodiscard]] Resolver system_resolver();

// Numeric addresses directly, anything else through `resolver`.
[[nodiscard]] std::expected<std::vector<SocketAddress>, IoError> resolve_host(const Resolver& resolver,
                                                                              const std::string& host,
                                                                              std::uint16_t port);

}  // namespace lumra::vpn::socks
