/*
 * Brings typed addresses and saved or page origins to one comparable text and decides whether two
 * of them match. Typed input is trimmed, given a scheme if it has none, cut down to scheme and
 * authority, checked as a host and then normalized. Matching normalizes both sides, accepts equal
 * texts, and only then tries the subdomain rule.
 */
#include "vault/origin.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace lumra::vault {
namespace {

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Length of the UTF-8 white-space character starting at i, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<std::uint8_t>(s[i]);
  if (c < 0x80) return is_unicode_space(c) ? 1 : 0;
  // Two and three byte sequences are enough, since the highest white space listed is U+3000. The
  // bytes E2 80 89 give 2, then 0x80, then 0x2009, a space of length 3.
  std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  std::uint32_t cp = c & (len == 2 ? 0x1F : 0x0F);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  return is_unicode_space(cp) ? len : 0;
}

// Start of the white-space character that ends s, or s.size() when none.
std::size_t trailing_space_start(std::string_view s) {
  // Tries the last one, two and three bytes. The length must match exactly, so that the character
  // found reaches the end of s: for "a" followed by C2 A0, A0 alone is no lead byte, and the
  // two-byte try succeeds.
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    const std::size_t start = s.size() - len;
    if (space_at(s, start) == len) return start;
  }
  return s.size();
}

std::string_view trim_unicode(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    const std::size_t start = trailing_space_start(s);
    if (start == s.size()) break;
    s = s.substr(0, start);
  }
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_ipv4(const std::string& host) {
  in_addr addr{};
  return ::inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

// Lower-case scheme "://" authority of an http or https URL, without user
// information, port kept.
std::optional<std::string> url_origin(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = ascii_lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;
  return scheme + "://" + ascii_lower(authority);
}

bool ends_with(std::string_view s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A lower-cased authority that is a host with an optional port: name
// characters (or a bracketed IPv6 literal), then ":" and 1 to 65535.
// "javascript:alert(1)" read as a host is not one.
bool plain_authority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    // close is 1 for "[]", so an empty literal is refused.
    if (close == std::string_view::npos || close < 2) return false;
    const std::string_view inner = authority.substr(1, close - 1);
    if (!std::ranges::all_of(inner, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'; }))
      return false;
    host = {};
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return false;
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    // port keeps its leading ":" here, which tells "host" (no port, accepted) from "host:" (empty
    // port, refused further down).
    port = authority.substr(colon);
    if (host.empty() || !std::ranges::all_of(host, host_char)) return false;
  } else if (host.empty() || !std::ranges::all_of(host, host_char)) {
    return false;
  }
  if (port.empty()) return true;
  port.remove_prefix(1);
  // At most five digits reach std::stoul, so it can neither throw nor overflow; "70000" gets that
  // far and fails the comparison.
  if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoul(std::string(port)) <= 65535;
}

}  // namespace

std::string normalize_origin(std::string_view text) {
  std::string out = ascii_lower(trim_unicode(text));
  if (out.starts_with("https://") && out.size() >= 12 && ends_with(out, ":443")) {
    out.resize(out.size() - 4);
  } else if (out.starts_with("http://") && out.size() >= 10 && ends_with(out, ":80")) {
    out.resize(out.size() - 3);
  }
  return out;
}

std::string origin_from_site_input(std::string_view input) {
  const std::string_view trimmed = trim_unicode(input);
  if (trimmed.empty()) return {};
  std::string url(trimmed);
  if (url.find("://") == std::string::npos) url = "https://" + url;
  const auto origin = url_origin(url);
  if (!origin || !plain_authority(origin->substr(origin->find("://") + 3))) return {};
  return normalize_origin(*origin);
}

std::optional<UrlAuthority> url_authority(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view authority = url.substr(sep + 3);
  // Unlike url_origin, this takes any scheme, keeps letter case and user information, and cuts at
  // "/" only.
  authority = authority.substr(0, authority.find('/'));
  if (authority.empty()) return std::nullopt;
  return UrlAuthority{std::string(url.substr(0, sep)), std::string(authority)};
}

bool origin_matches(std::string_view entry_origin, std::string_view page_origin, bool subdomains) {
  const std::string entry = normalize_origin(entry_origin);
  const std::string page = normalize_origin(page_origin);
  if (entry == page) return true;
  if (!subdomains) return false;

  const auto e = url_authority(entry);
  const auto p = url_authority(page);
  if (!e || !p) return false;
  if (ascii_lower(e->scheme) != ascii_lower(p->scheme)) return false;
  const std::string e_host = ascii_lower(e->authority);
  const std::string p_host = ascii_lower(p->authority);
  if (e_host == p_host) return true;
  // Ports and IPv6 literals carry ":"; neither they nor IP hosts have subdomains.
  if (e_host.find(':') != std::string::npos || p_host.find(':') != std::string::npos) return false;
  if (is_ipv4(e_host) || is_ipv4(p_host)) return false;
  // The added dot keeps the match on a label boundary: "example.com" serves "login.example.com"
  // but not "badexample.com". It works one way, so an entry for the subdomain does not serve the
  // parent.
  return ends_with(p_host, "." + e_host);
}

}  // namespace lumra::vault
