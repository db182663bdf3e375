#pragma once

// Tracking parameters removed from the query of http and https addresses.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::app::tabs {

inline constexpr std::array<std::string_view, 29> kTrackingParams = {
    "utm_source", "utm_medium", "utm_campaign", "utm_term",        "utm_content", "utm_id",
    "utm_name",   "utm_reader", "utm_social",   "utm_social-type", "fbclid",      "gclid",
    "dclid",      "gbraid",     "wbraid",       "yclid",           "msclkid",     "mc_cid",
    "mc_eid",     "igshid",     "mkt_tok",      "vero_id",         "oly_anon_id", "oly_enc_id",
    "_hsenc",     "_hsmi",      "hsctatracking", "ref_src",        "si"};

// The address without its tracking parameters, or none when nothing was
// removed (or it is not an http or https address). Names match whole and
// ASCII case-insensitively; empty segments go with the first removal.
[[nodiscard]] std::optional<std::string> without_tracking_params(std::string_view url);

}  // namespace lumra::app::tabs
