#pragma once

// WARP's command-line client driven in its local SOCKS proxy mode: the
// status and settings it prints as JSON, and its actions. The client is run
// through a function, so the logic holds with any way of starting it.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::vpn::warp {

inline constexpr std::uint16_t kProxyPort = 40000;
inline constexpr const char* text_missing = "Cloudflare WARP не установлен";

// Runs the client with "--accept-tos" and these arguments: its standard
// output, or the failure's text.
using WarpRunner = std::function<std::expected<std::string, std::string>(const std::vector<std::string>& args)>;

// "Connected", "Connecting", "Disconnected", "Disconnecting" as they are;
// another text containing "Connected" is "Connected", else one containing
// "Disconnected" is "Disconnected", else "Unknown".
[[nodiscard]] std::string normalize_state(std::string_view status);

struct StatusRead {
  bool ran = false;         // the client answered the status question
  std::string state;        // a state word, "Error" when the read failed
  std::string reason;       // WARP's reason, or the failure's text
  bool proxy_ok = false;    // connected in proxy mode
  std::uint16_t port = 0;   // its proxy port when proxy_ok
};
[[nodiscard]] StatusRead read_status(const WarpRunner& run);

// Puts the client into proxy mode on kProxyPort; the port or the failure.
[[nodiscard]] std::expected<std::uint16_t, std::string> ensure_proxy_mode(const WarpRunner& run);

struct ToggleResult {
  bool proxy_ok = false;
  std::uint16_t port = 0;
  bool failed = false;
  std::string message;
};
// "connect", "reconnect" or "disconnect"; `pause` waits between the
// disconnect and the connect of a reconnect.
[[nodiscard]] ToggleResult toggle(const WarpRunner& run, std::string_view action, const std::function<void()>& pause);

}  // namespace lumra::vpn::warp
