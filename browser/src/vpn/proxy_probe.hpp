#pragma once

// Whether a proxy's address takes TCP connections: a quick check for the
// music proxy's panel. It speaks neither HTTP nor SOCKS5.

#include <chrono>
#include <cstdint>
#include <string>

namespace lumra::vpn {

// Resolves "host:port" (brackets around the host are dropped) and tries
// each address with `timeout` for the connection; the result line to show.
[[nodiscard]] std::string probe_proxy(std::string host, const std::string& port,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(4));

// The same check made through the tabs' route: a SOCKS5 CONNECT to
// host:port asked of the local bridge at 127.0.0.1:`bridge_port`, so the
// connection leaves where the tabs' connections leave.
[[nodiscard]] std::string probe_proxy_through_bridge(std::string host, const std::string& port,
                                                     std::uint16_t bridge_port,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace lumra::vpn
