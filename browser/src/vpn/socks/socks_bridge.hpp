#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "vpn/socks/bridge_options.hpp"
#include "vpn/socks/io_error.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn::socks {

struct BridgeShared;

// The local SOCKS5 bridge on 127.0.0.1: tab web views on a VPN route connect
// here, and each connection goes to its destination along the route that was
// current when it arrived. Changing the route never restarts the bridge.
class SocksBridge {
 public:
  // Binds 127.0.0.1 on a system-chosen port and starts the accept thread.
  [[nodiscard]] static std::expected<std::unique_ptr<SocksBridge>, IoError> start(VpnRoute route,
                                                                                  BridgeOptions options = {});
  // Stops accepting; connections already open run on until they end.
  ~SocksBridge();
  SocksBridge(const SocksBridge&) = delete;
  SocksBridge& operator=(const SocksBridge&) = delete;

  std::uint16_t port() const { return port_; }
  // For connections accepted from now on; open connections keep their path.
  void set_route(VpnRoute route);
  VpnRoute route() const;

  std::uint64_t live_connections() const;
  std::uint64_t bytes_up() const;    // web views to destinations
  std::uint64_t bytes_down() const;  // destinations to web views

 private:
  struct Impl;
  explicit SocksBridge(std::unique_ptr<Impl> impl, std::uint16_t port);
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace lumra::vpn::socks
