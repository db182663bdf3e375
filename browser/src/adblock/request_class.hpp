#pragma once

// What a web process holds to decide its requests: the compiled rules and the
// protection switch, as the browser last sent them. The decision itself is
// the shared classifier's (adblock/filter/request_filter.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "adblock/filter/request_filter.hpp"

namespace lumra::adblock {

class RequestRules {
 public:
  RequestRules() = default;
  RequestRules(const std::vector<std::string>& blocked_hosts, bool protection_on,
               const std::vector<PathRule>& path_rules = {});

  [[nodiscard]] bool protection_on() const { return protection_on_; }
  // True when `host` is an entry or below one.
  [[nodiscard]] bool blocks_host(std::string_view host) const { return filter_.hosts().covers(host); }
  [[nodiscard]] std::size_t size() const { return filter_.hosts().size(); }
  [[nodiscard]] const RequestFilter& filter() const { return filter_; }

 private:
  RequestFilter filter_;
  bool protection_on_ = true;
};

using RequestDecision = Decision;

// Decides one request by its address: swallowed userscript files, blocked
// hosts and the video site's ad paths (see classify_request in request_filter.hpp).
[[nodiscard]] RequestDecision classify_request(std::string_view url, const RequestRules& rules);

// The host a request goes to: the address trimmed and lower-cased, the
// authority after "://" (or from the start), without user information, port
// or trailing dots. Empty when there is none.
[[nodiscard]] std::string request_host(std::string_view url);

// The page message that reports one request the filter refused, as the page
// script reports the ones it refuses itself, so the ad-block panel counts
// both: {"tw":"blocked","host":...}.
[[nodiscard]] std::string blocked_request_report(std::string_view url);

}  // namespace lumra::adblock
