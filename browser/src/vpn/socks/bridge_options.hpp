#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>

#include "vpn/socks/resolver.hpp"

namespace lumra::vpn::socks {

// The bridge's limits. The defaults are the program's; tests shorten them.
struct BridgeOptions {
  Resolver resolver = system_resolver();
  std::chrono::milliseconds handshake_timeout{10'000};           // browser side, greeting and request
  std::chrono::milliseconds connect_timeout{15'000};             // per address
  std::chrono::milliseconds upstream_handshake_timeout{15'000};  // SOCKS5 client towards an upstream
  std::chrono::milliseconds relay_idle_timeout{120'000};         // a direction ends after this without data
  std::chrono::milliseconds accept_error_backoff{50};
  std::size_t max_connections = 128;
  // Connections still in their greeting or request. Any local process of
  // our user can open many and send nothing; past this many (or when every
  // slot is taken) the oldest of them is dropped, so idle greetings never
  // hold the slots a page's connection needs.
  std::size_t max_handshakes = 16;
  // The only user whose processes may connect; unset means our own user.
  std::optional<uid_t> allowed_peer_uid;
};

}  // namespace lumra::vpn::socks
