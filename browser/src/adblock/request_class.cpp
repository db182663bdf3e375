#include "adblock/request_class.hpp"

namespace lumra::adblock {

RequestRules::RequestRules(const std::vector<std::string>& blocked_hosts, bool protection_on,
                           const std::vector<PathRule>& path_rules)
    : filter_(blocked_hosts, path_rules), protection_on_(protection_on) {}

RequestDecision classify_request(std::string_view url, const RequestRules& rules) {
  return classify_request(url, rules.filter(), rules.protection_on());
}

std::string request_host(std::string_view url) { return request_target(url).host; }

}  // namespace lumra::adblock
