#include "adblock/request_class.hpp"

#include <algorithm>

namespace lumra::adblock {
namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return out;
}

}  // namespace

RequestRules::RequestRules(const std::vector<std::string>& blocked_hosts, bool protection_on)
    : protection_on_(protection_on) {
  for (const auto& entry : blocked_hosts) {
    std::string_view trimmed = trim(entry);
    if (!trimmed.empty()) hosts_.insert(ascii_lower(trimmed));
  }
}

bool RequestRules::blocks_host(std::string_view host) const {
  // The host itself, then every parent at a dot boundary: "a.b.c", "b.c", "c".
  while (!host.empty()) {
    if (hosts_.contains(std::string(host))) return true;
    auto dot = host.find('.');
    if (dot == std::string_view::npos) return false;
    host.remove_prefix(dot + 1);
  }
  return false;
}

std::string request_host(std::string_view url) {
  std::string text = ascii_lower(trim(url));
  std::string_view rest = text;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) rest.remove_prefix(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority.substr(0, authority.find(':'));
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return std::string(host);
}

RequestDecision classify_request(std::string_view url, const RequestRules& rules) {
  if (!rules.protection_on()) return {Verdict::load, "protection is switched off"};
  std::string host = request_host(url);
  if (host.empty()) return {Verdict::load, "the address names no host"};
  if (rules.blocks_host(host)) return {Verdict::block, "the host is on the block list"};
  return {Verdict::load, "the host is not on the block list"};
}

}  // namespace lumra::adblock
