#pragma once

// The music proxy of the settings as the proxy of a web view's route.

#include <optional>

#include "platform/view_extras/view_extras.hpp"
#include "settings/settings.hpp"

namespace lumra::app::tabs {

// "http" when `proxy_kind` is http in any ASCII case, else "socks5"; the
// trimmed host (1 to 255 bytes, no white space or "/"; an IPv6 host is
// bracketed) and the trimmed port 1..65535. None when either is unusable.
[[nodiscard]] std::optional<platform::ProxySettings> music_proxy_settings(const settings::Settings& settings);

}  // namespace lumra::app::tabs
