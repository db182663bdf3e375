#pragma once

// Internal to the bridge: what the accept, connection and relay threads share.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

#include <sys/types.h>

#include "vpn/socks/bridge_options.hpp"
#include "vpn/socks/socket.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn::socks {

struct BridgeShared {
  BridgeShared(VpnRoute first, BridgeOptions opts) : route(std::move(first)), options(std::move(opts)) {}

  VpnRoute current_route() const {
    std::shared_lock lock(route_lock);
    return route;
  }

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> live{0};
  std::atomic<std::uint64_t> bytes_up{0};
  std::atomic<std::uint64_t> bytes_down{0};
  mutable std::shared_mutex route_lock;
  VpnRoute route;
  const BridgeOptions options;
  uid_t allowed_uid = 0;
};

// Serves one accepted connection to its end, then lowers the live counter.
void socks_connection(Socket browser, std::shared_ptr<BridgeShared> shared);

// Names the calling thread (at most 15 characters are kept).
void name_this_thread(const char* name);

}  // namespace lumra::vpn::socks
