#pragma once

// Decides whether one request of a page may leave the machine. The web-process
// extension calls classify_request for every request; the browser hands it
// the rules (blocked hosts, the video site's ad paths) and the protection switch.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::adblock {

// One ad or tracking path of the video site: a request to `host` or below it
// whose path contains `path` is refused.
struct PathRule {
  std::string host{};
  std::string path{};
  friend bool operator==(const PathRule&, const PathRule&) = default;
};

// The host and path a request goes to: the address trimmed of Unicode white
// space, the authority after the first "://" (or from the start) up to the
// first '/', '?' or '#', without user information (up to the last '@'), cut
// at its first ':' and stripped of trailing dots; the path up to '?' or '#'.
// Both are ASCII lower case.
struct RequestTarget {
  std::string host{};
  std::string path{};
};
[[nodiscard]] RequestTarget request_target(std::string_view url);

// True for an http(s) address (scheme in lower case, byte for byte) whose part
// before the first '?' or '#' ends with ".user.js" in any case.
[[nodiscard]] bool is_userscript_url(std::string_view url);

// The blocked hosts, normalised once (trimmed, ASCII lower case, empty ones
// dropped) into one flat open-addressing table, so a decision costs a hash
// probe per label of the request's host whatever the size of the list.
class HostSet {
 public:
  HostSet() = default;
  explicit HostSet(std::span<const std::string> entries);

  // True when `host` (ASCII case ignored) equals an entry or ends with "." + entry.
  [[nodiscard]] bool covers(std::string_view host) const;
  [[nodiscard]] std::size_t size() const { return count_; }
  // Heap bytes held by the table and its texts.
  [[nodiscard]] std::size_t memory_bytes() const;

 private:
  // A probe reads the small tag first; most probes of a request miss there
  // and never touch the texts.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  void insert(std::string_view entry);
  [[nodiscard]] bool contains(std::uint64_t hash, std::string_view text) const;

  std::string arena_;                // every entry's text, back to back
  std::vector<std::uint32_t> tags_;  // per slot: high hash bits, never 0; 0 = empty
  std::vector<Entry> entries_;       // per slot
  std::size_t count_ = 0;
};

// Everything the classifier matches against, built once per rule change.
class RequestFilter {
 public:
  RequestFilter() = default;
  RequestFilter(std::span<const std::string> blocked_hosts, std::span<const PathRule> path_rules);

  [[nodiscard]] const HostSet& hosts() const { return hosts_; }
  // Hosts trimmed and lower-cased, pairs with an empty host dropped; paths as given.
  [[nodiscard]] const std::vector<PathRule>& path_rules() const { return path_rules_; }
  [[nodiscard]] std::size_t memory_bytes() const;

 private:
  HostSet hosts_;
  std::vector<PathRule> path_rules_;
};

// `swallow`: the request must not reach the page, whatever the protection
// switch says (a userscript file; the install flow fetches it itself).
enum class Verdict { load, block, swallow };

struct Decision {
  Verdict verdict = Verdict::load;
  std::string_view reason{};  // one fixed line naming the rule that decided
};

[[nodiscard]] Decision classify_request(std::string_view url, const RequestFilter& filter, bool protection_on);

}  // namespace lumra::adblock
