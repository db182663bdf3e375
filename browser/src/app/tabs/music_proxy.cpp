#include "app/tabs/music_proxy.hpp"

#include "base/text.hpp"

namespace lumra::app::tabs {

std::optional<platform::ProxySettings> music_proxy_settings(const settings::Settings& st) {
  const std::string_view host = base::trim(st.proxy_host);
  if (host.empty() || host.size() > 255) return std::nullopt;
  for (char c : host)
    if (base::is_ascii_white_space(c) || c == '/') return std::nullopt;
  const std::string_view port = base::trim(st.proxy_port);
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    if (!base::is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  const bool http = base::equals_ignore_ascii_case(base::trim(st.proxy_kind), "http");
  const bool bare_ipv6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  std::string h = bare_ipv6 ? "[" + std::string(host) + "]" : std::string(host);
  return platform::ProxySettings{std::string(http ? "http" : "socks5") + "://" + h + ":" + std::to_string(value), {}};
}

}  // namespace lumra::app::tabs
