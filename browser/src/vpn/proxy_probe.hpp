#pragma once

// Whether a proxy's address takes TCP connections: a quick check for the
// music proxy's panel. It speaks neither HTTP nor SOCKS5.

#include <chrono>
#include <string>

namespace lumra::vpn {

// Resolves "host:port" (brackets around the host are dropped) and tries
// each address with `timeout` for the connection; the result line to show.
[[nodiscard]] std::string probe_proxy(std::string host, const std::string& port,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(4));

}  // namespace lumra::vpn
