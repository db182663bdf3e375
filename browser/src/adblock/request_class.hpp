#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumra::adblock {

// The rules a web process needs to decide on one request. Entries are
// normalised once (trimmed, ASCII lower case, empty ones dropped) so the
// per-request check is a few set look-ups.
class RequestRules {
 public:
  RequestRules() = default;
  RequestRules(const std::vector<std::string>& blocked_hosts, bool protection_on);

  bool protection_on() const { return protection_on_; }
  // True when `host` (already lower case) is an entry or below one.
  bool blocks_host(std::string_view host) const;
  std::size_t size() const { return hosts_.size(); }

 private:
  std::unordered_set<std::string> hosts_;
  bool protection_on_ = true;
};

enum class Verdict { load, block };

struct RequestDecision {
  Verdict verdict = Verdict::load;
  std::string_view reason;  // a fixed text saying which rule decided
};

// Decides one request by its address.
[[nodiscard]] RequestDecision classify_request(std::string_view url, const RequestRules& rules);

// The host a request goes to: the address trimmed and lower-cased, the
// authority after "://" (or from the start), without user information, port
// or trailing dots. Empty when there is none.
std::string request_host(std::string_view url);

}  // namespace lumra::adblock
