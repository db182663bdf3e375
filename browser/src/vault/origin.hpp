#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumra::vault {

// The canonical origin: trimmed, ASCII lower case, default port dropped.
// Accepts any text and never fails; paths are not removed.
[[nodiscard]] std::string normalize_origin(std::string_view text);

// The canonical origin of a site address as the user typed it ("https://" is
// assumed without a scheme), or the empty text when it is blank or not an
// http or https address.
[[nodiscard]] std::string origin_from_site_input(std::string_view input);

struct UrlAuthority {
  std::string scheme;     // the text before "://"
  std::string authority;  // after it, up to the next "/"
};

[[nodiscard]] std::optional<UrlAuthority> url_authority(std::string_view url);

// Whether a saved entry's origin serves a page origin; with subdomains on,
// an entry for a host also serves pages on its subdomains (same scheme, no
// ports, no IP addresses).
[[nodiscard]] bool origin_matches(std::string_view entry_origin, std::string_view page_origin, bool subdomains);

}  // namespace lumra::vault
