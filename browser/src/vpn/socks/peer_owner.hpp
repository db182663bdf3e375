#pragma once

#include <sys/types.h>

#include <expected>

#include "vpn/socks/io_error.hpp"
#include "vpn/socks/socket.hpp"

namespace lumra::vpn::socks {

// The user id that owns the other end of an accepted loopback TCP
// connection, asked from the kernel's socket diagnostics (NETLINK_SOCK_DIAG).
// TCP has no SO_PEERCRED, and any local user can reach a loopback port.
[[nodiscard]] std::expected<uid_t, IoError> tcp_peer_uid(const Socket& accepted);

}  // namespace lumra::vpn::socks
