/*
 * Tests hosts and addresses by their text and bytes alone, with no network lookup.
 * address_warnings lets only http and https through, obtains the host from base::host_of_url, then
 * tries '@', punycode and a literal IP in that order and returns at the first match.
 * is_malware_test_host takes no part in that chain and answers on its own.
 */
#include "adblock/danger/danger.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::adblock {
namespace {

// Public pages made to trigger warnings, compared in this order.
constexpr std::array<std::string_view, 6> kTestHosts = {
    "malware.wicar.org",           "www.malware.wicar.org", "testsafebrowsing.appspot.com",
    "malware.testing.google.test", "secure.eicar.org",      "www.secure.eicar.org",
};

bool public_v4(const std::uint8_t a[4]) {
  const std::uint32_t v = (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) | a[3];
  // The prefix length must stay between 1 and 32, since shifting a 32-bit value by 32 is
  // undefined.
  auto in = [v](std::uint32_t net, int bits) { return (v >> (32 - bits)) == (net >> (32 - bits)); };
  if (v == 0 || v == 0xFFFFFFFFu) return false;
  return !(in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
           in(0xA9FE0000, 16) || in(0xC0000200, 24) || in(0xC6336400, 24) || in(0xCB007100, 24));
}

bool public_v6(const std::uint8_t a[16]) {
  static constexpr std::uint8_t kZero[16] = {};
  std::uint8_t loopback[16] = {};
  loopback[15] = 1;
  if (std::memcmp(a, kZero, 16) == 0 || std::memcmp(a, loopback, 16) == 0) return false;
  if ((a[0] & 0xFE) == 0xFC) return false;                  // fc00::/7 unique local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;  // fe80::/10 link-local
  return true;
}

}  // namespace

bool is_malware_test_host(std::string_view host) {
  for (std::string_view t : kTestHosts) {
    if (host == t) return true;
    // The strict size test keeps the index of the byte before the suffix in range. That byte must
    // be a dot, so "a.secure.eicar.org" matches and "insecure.eicar.org" does not.
    if (host.size() > t.size() && host.ends_with(t) && host[host.size() - t.size() - 1] == '.') return true;
  }
  return false;
}

bool has_punycode_label(std::string_view host) {
  std::size_t start = 0;
  // start may equal the size after a trailing dot; that round sees an empty label, and the next
  // start lies past the end and stops the loop.
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    const std::string_view label = host.substr(start, dot - start);
    if (label.size() >= 4 && label.starts_with("xn--")) return true;
    start = dot + 1;
  }
  return false;
}

bool is_ip_host(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  if (host.empty() || host.size() > 64) return false;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string text(host);
  std::uint8_t bytes[16];
  // inet_pton takes only the full dotted-quad form, no octal or short forms.
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return public_v4(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return public_v6(bytes);
  return false;
}

std::optional<std::string> address_warnings(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = base::to_ascii_lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::optional<std::string> host = base::host_of_url(url);
  if (!host || host->empty()) return std::nullopt;
  const std::string_view rest = url.substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos)
    return "в адресе есть символ @: настоящий сайт может быть другим";
  if (has_punycode_label(*host)) return "домен записан в punycode (xn--) и может маскироваться под другой сайт";
  if (is_ip_host(*host) && base::to_ascii_lower(url).starts_with("http://"))
    return "сайт открывается по IP-адресу без домена и без HTTPS";
  return std::nullopt;
}

}  // namespace lumra::adblock
