#pragma once

// The user's overrides for one site, kept as SiteRule records of the profile.
// Lookups of the current value compare hosts ignoring ASCII case and take the
// first match; edits find their rule by the normalised key. A rule that says
// nothing beyond the defaults (protection and video filtering on, no
// permissions) is dropped by the toggles that bring it there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records.hpp"

namespace lumra::adblock {

using SiteRules = std::vector<storage::SiteRule>;

// The video site's main or no-cookie domain, or a subdomain of either
// (byte-exact; callers pass lower-case hosts).
[[nodiscard]] bool is_youtube_host(std::string_view host);

// Trimmed of white space and trailing dots, ASCII lower case.
[[nodiscard]] std::string site_rule_key(std::string_view host);

// The first rule for `host`, ASCII case ignored.
[[nodiscard]] const storage::SiteRule* find_site_rule(const SiteRules& rules, std::string_view host);

// Video-site ad filtering for `host`: off when the host is empty or the
// setting is off, else the first rule's value, or on.
[[nodiscard]] bool site_youtube(std::string_view host, bool youtube_block_ads, const SiteRules& rules);

// Flip protection for `host`; gives the value before the flip.
bool toggle_site_protection(SiteRules& rules, std::string_view host, bool protection_on);
// Flip video-site ad filtering for `host`; gives the value before the flip.
bool toggle_site_youtube(SiteRules& rules, std::string_view host, bool youtube_block_ads);

// Permission bits: "notif" 1, "geo" 2, "cam" 4, "mic" 8.
[[nodiscard]] std::optional<std::uint8_t> permission_bit(std::string_view name);
// The user's word for a kind: "уведомления", "геолокация", "камера", "микрофон".
[[nodiscard]] std::string_view permission_label(std::uint8_t bit);
// Sets or clears one bit of the site's permissions, starting from the global
// defaults when the site has none yet.
void set_site_permission(SiteRules& rules, std::string_view host, std::uint8_t bit, bool on, std::uint8_t defaults);
// The permissions in force for `host`: its first rule's, or the defaults.
[[nodiscard]] std::uint8_t effective_permissions(const SiteRules& rules, std::string_view host, std::uint8_t defaults);

// What the site check tells about one address.
struct SiteCheckFacts {
  bool protection_on = true;
  const SiteRules* rules = nullptr;
  std::uint32_t blocked = 0;  // requests stopped that pages of this host reported
};
// The status line of the site check for `url`.
[[nodiscard]] std::string site_check_status(std::string_view url, const SiteCheckFacts& facts);

}  // namespace lumra::adblock
