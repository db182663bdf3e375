/*
 * Turns the proxy fields of the settings into a proxy URL, and into a stable name for the context
 * that uses it. The naming function calls the URL builder first, so a name exists exactly when a
 * URL does, and it takes the port back out of that URL. Both depend on nothing but the settings.
 */
#include "app/tabs/music_proxy.hpp"

#include <cstdint>

#include "base/text.hpp"

namespace lumra::app::tabs {

std::optional<platform::ProxySettings> music_proxy_settings(const settings::Settings& st) {
  const std::string_view host = base::trim(st.proxy_host);
  if (host.empty() || host.size() > 255) return std::nullopt;
  for (char c : host)
    if (base::is_ascii_white_space(c) || c == '/') return std::nullopt;
  std::string_view port = base::trim(st.proxy_port);
  // The sign goes before the zeros, so "+08080" ends as "8080"; one digit is always kept, so "000"
  // becomes "0" and fails the range check.
  if (port.starts_with('+')) port.remove_prefix(1);
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  // Five digits at most keep the value below 100000, so the sum cannot overflow.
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

std::optional<std::string> music_context_name(const settings::Settings& st) {
  if (!music_proxy_settings(st)) return std::nullopt;
  const bool http = base::equals_ignore_ascii_case(base::trim(st.proxy_kind), "http");
  std::string host(base::trim(st.proxy_host));
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string url = music_proxy_settings(st)->url;
  // Cut at the last colon, since the scheme and an IPv6 host hold colons too.
  const std::string port = url.substr(url.rfind(':') + 1);  // in decimal, as the proxy takes it
  const std::string key = std::string(http ? "http" : "socks5") + "|" + host + "|" + port;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
  return out;
}

}  // namespace lumra::app::tabs
