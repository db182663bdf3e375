#pragma once

// The engine settings every web view of the process is created with, fixed
// once at start from the loaded settings and the environment. WebKitGTK
// takes no command-line switches, so the decisions are kept as a typed value
// that the GTK backend applies; `text` is the same decisions in switch form,
// kept for the log and for comparisons.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/env_config.hpp"
#include "settings/settings.hpp"

namespace lumra::app {

struct BrowserArgs {
  bool hw_accel = true;
  bool bg_limit = false;
  std::vector<std::string> disabled_features{};
  std::vector<std::string> enabled_features{};
  // The digits of the remote-debugging port variable, unchanged.
  std::optional<std::string> debug_port_text{};
  // The same as a port the inspector server can bind (1..65535), on
  // 127.0.0.1 only.
  std::optional<std::uint16_t> debug_port{};
  // Network decisions of the profile's own context: no proxy and WebRTC on.
  // Proxied routes (VPN, music proxy) get contexts of their own that turn
  // WebRTC off, since it would send UDP around the proxy.
  std::string route = "default";
  std::optional<std::string> proxy{};
  bool webrtc = true;
  std::string text{};

  friend bool operator==(const BrowserArgs&, const BrowserArgs&) = default;
};

// From the settings `hw_accel` and `bg_limit` and the variables
// LUMRA_CDP_PORT (else FENIK_CDP_PORT).
[[nodiscard]] BrowserArgs build_browser_args(bool hw_accel, bool bg_limit, const base::EnvConfig& env);
[[nodiscard]] BrowserArgs build_browser_args(const settings::Settings& settings, const base::EnvConfig& env);

// The remote-debugging port text: LUMRA_CDP_PORT when set and valid
// Unicode, else FENIK_CDP_PORT; used only when it is all ASCII digits.
[[nodiscard]] std::optional<std::string> debug_port_text(const base::EnvConfig& env);

// "127.0.0.1:<port>", the inspector server address the backend listens on.
[[nodiscard]] std::optional<std::string> inspector_address(const BrowserArgs& args);

// Process environment changes: a value sets the variable, none removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The engine's process variables for these arguments, each either set or
// removed, so nothing inherited from the process that started us stays:
// the inspector server and accelerated compositing.
[[nodiscard]] EnvChanges engine_environment(const BrowserArgs& args);

// For a copy of the program this process starts (another profile, the
// private Tor window): every variable this process set for itself removed,
// so the copy decides them from its own profile and arguments.
[[nodiscard]] EnvChanges own_copy_environment();

}  // namespace lumra::app
