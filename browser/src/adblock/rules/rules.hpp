#pragma once

// The one record all ad blocking works from, its built-in set and the
// fingerprint that guards its file.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "adblock/filter/request_filter.hpp"
#include "base/json_record.hpp"

namespace lumra::adblock {

struct Rules {
  std::string version{};
  std::uint64_t updated = 0;  // Unix seconds at which the set was made
  std::vector<std::string> ad_fields{};
  std::vector<std::string> ad_renderers{};
  std::vector<std::string> cosmetic{};
  std::vector<std::string> blocked_hosts{};
  std::vector<PathRule> youtube_paths{};
  std::string sha256{};  // 64 lower-case hex digits of rules_hash, or empty

  friend bool operator==(const Rules&, const Rules&) = default;
};

// Members missing from a document take these values.
const json::Record<Rules>& json_record(json::Tag<Rules>);

// The video site's two domains, shared by the rules, the request filter and
// the page script.
inline constexpr std::string_view kVideoSiteDomain = "youtube.com";
inline constexpr std::string_view kVideoSiteNoCookieDomain = "youtube-nocookie.com";

// The set compiled into the program; `updated` is now, `sha256` empty.
[[nodiscard]] Rules builtin_rules();

// Object form (members by name) or array form (members in order, possibly
// cut short, at most eight); missing members take the built-in values.
[[nodiscard]] std::expected<Rules, std::string> parse_rules(std::string_view text);

// The compact JSON form with `sha256` written empty: the fingerprint's input.
[[nodiscard]] std::string canonical_rules_text(const Rules& rules);
// SHA-256 of the canonical text as 64 lower-case hex digits.
[[nodiscard]] std::string rules_hash(const Rules& rules);
// The stored fingerprint (trimmed, any letter case) equals rules_hash.
[[nodiscard]] bool verify_rules_hash(const Rules& rules);

// The file's text: pretty-printed, two-space indentation, no final line break.
[[nodiscard]] std::string rules_file_text(const Rules& rules);

}  // namespace lumra::adblock
