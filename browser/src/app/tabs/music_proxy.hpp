#pragma once

// The music proxy of the settings as the proxy of a web view's route.

#include <optional>
#include <string>

#include "platform/view_extras/view_extras.hpp"
#include "settings/settings.hpp"

namespace lumra::app::tabs {

// "http" when `proxy_kind` is http in any ASCII case, else "socks5"; the
// trimmed host (1 to 255 bytes, no white space or "/"; an IPv6 host is
// bracketed) and the trimmed port 1..65535 (an optional leading '+'). None when either is unusable.
[[nodiscard]] std::optional<platform::ProxySettings> music_proxy_settings(const settings::Settings& settings);

// The name of the music context for the settings' proxy: the 64-bit FNV-1a
// hash of "scheme|host in ASCII lower case|port" as 16 lower-case hex
// digits. Equal configurations share a context (and its data folder
// "webview-music-<name>") across runs. None when the proxy is unusable.
[[nodiscard]] std::optional<std::string> music_context_name(const settings::Settings& settings);

}  // namespace lumra::app::tabs
