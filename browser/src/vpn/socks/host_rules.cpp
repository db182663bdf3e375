/*
 * Cleans up host text, decides whether a host is this machine, and turns raw domain bytes into
 * valid UTF-8. is_local_host strips and lower-cases the host, compares names, then falls back to a
 * numeric address check. domain_text walks its input by the lengths utf8_sequence reports.
 */
#include "vpn/socks/host_rules.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace lumra::vpn::socks {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_local_ip(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    const std::uint32_t addr = ntohl(v4.s_addr);
    return (addr >> 24) == 127 || addr == 0;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

// Length of the well-formed UTF-8 sequence at `at`, or of its longest valid
// prefix as a negative number (at least -1) when it is ill-formed.
int utf8_sequence(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return 1;
  int need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they are refused. The narrowed second-byte
  // limits below exclude overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
  if (lead >= 0xC2 && lead <= 0xDF) need = 1;
  else if (lead == 0xE0) { need = 2; lo = 0xA0; }
  else if (lead == 0xED) { need = 2; hi = 0x9F; }
  else if (lead >= 0xE1 && lead <= 0xEF) need = 2;
  else if (lead == 0xF0) { need = 3; lo = 0x90; }
  else if (lead == 0xF4) { need = 3; hi = 0x8F; }
  else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
  else return -1;
  for (int i = 1; i <= need; ++i) {
    if (at + i >= bytes.size()) return -i;
    const std::uint8_t c = bytes[at + i];
    // For E2 82 41 this returns -2: the two bytes become one replacement and the 41 is read again
    // as "A".
    if (c < lo || c > hi) return -i;
    // The narrowed limits hold for the second byte only.
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string strip_host_brackets(std::string_view host) {
  host = trim(host);
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);
  return std::string(host);
}

bool is_local_host(std::string_view host) {
  std::string text = strip_host_brackets(host);
  std::ranges::transform(text, text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // "[]" also ends up empty and is not local.
  if (text.empty()) return false;
  if (text == "localhost" || text.ends_with(".localhost") || text == "0.0.0.0") return true;
  return is_local_ip(text);
}

std::string domain_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int len = utf8_sequence(bytes, at);
    if (len > 0) {
      out.append(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::size_t>(len));
      at += static_cast<std::size_t>(len);
    } else {
      out.append("\xEF\xBF\xBD");
      // An ill-formed sequence gives at most -1, so the loop moves on by at least one byte.
      at += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

}  // namespace lumra::vpn::socks
