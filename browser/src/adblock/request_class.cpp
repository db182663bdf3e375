/*
 * Pairs a RequestFilter with the protection flag, passes both to the filter's own
 * classify_request, and writes the JSON message that reports the host of a blocked address.
 */
#include "adblock/request_class.hpp"

namespace lumra::adblock {

RequestRules::RequestRules(const std::vector<std::string>& blocked_hosts, bool protection_on,
                           const std::vector<PathRule>& path_rules)
    : filter_(blocked_hosts, path_rules), protection_on_(protection_on) {}

RequestDecision classify_request(std::string_view url, const RequestRules& rules) {
  return classify_request(url, rules.filter(), rules.protection_on());
}

std::string request_host(std::string_view url) { return request_target(url).host; }

std::string blocked_request_report(std::string_view url) {
  std::string out = R"({"tw":"blocked","host":")";
  for (char c : request_host(url)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"}";
}

}  // namespace lumra::adblock
