#pragma once

// The answer to a page's permission request: the site's own entry decides
// alone, else the defaults; kinds without a setting are always denied.

#include <cstdint>
#include <optional>
#include <string>

#include "app/tabs/shared_cells.hpp"
#include "platform/view_extras/view_extras.hpp"
#include "settings/settings.hpp"

namespace lumra::app::tabs {

// The bit of a kind, or 0 for the kinds that are always denied.
[[nodiscard]] std::uint8_t permission_bit(platform::PermissionKind kind);

// The defaults byte the settings give: notifications, geolocation, camera,
// microphone and multiple downloads.
[[nodiscard]] std::uint8_t permission_bits(const settings::Settings& settings);

// One kind: `site` is the host's entry in the site map, if it has one.
[[nodiscard]] bool permission_allowed(platform::PermissionKind kind, std::optional<std::uint8_t> site,
                                      std::uint8_t defaults);

// The handler's answer: every kind of the request must be allowed.
[[nodiscard]] bool on_permission_requested(const platform::PermissionRequest& request, const SharedCells& cells);

}  // namespace lumra::app::tabs
