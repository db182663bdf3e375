/*
 * Answers a page's permission request by turning each requested kind into one bit and testing it
 * in a single byte. That byte is the host's own entry when the site map has one, else the
 * defaults, which permission_bits packs from the settings in the same layout. One refused kind
 * refuses the whole request.
 */
#include "app/tabs/permissions.hpp"

#include "base/log.hpp"
#include "base/url.hpp"

namespace lumra::app::tabs {

using platform::PermissionKind;

std::uint8_t permission_bit(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::microphone: return kPermMicrophone;
    case PermissionKind::camera: return kPermCamera;
    case PermissionKind::geolocation: return kPermGeolocation;
    case PermissionKind::notifications: return kPermNotifications;
    case PermissionKind::multiple_downloads: return kPermMultipleDownloads;
    default: return 0;
  }
}

std::uint8_t permission_bits(const settings::Settings& st) {
  std::uint8_t bits = 0;
  if (st.perm_notifications) bits |= kPermNotifications;
  if (st.perm_geolocation) bits |= kPermGeolocation;
  if (st.perm_camera) bits |= kPermCamera;
  if (st.perm_microphone) bits |= kPermMicrophone;
  if (st.allow_multi_downloads) bits |= kPermMultipleDownloads;
  return bits;
}

bool permission_allowed(PermissionKind kind, std::optional<std::uint8_t> site, std::uint8_t defaults) {
  const std::uint8_t bit = permission_bit(kind);
  if (bit == 0) return false;
  // Multiple downloads has no per-site entry.
  if (kind == PermissionKind::multiple_downloads) return (defaults & bit) != 0;
  // The entry replaces the defaults and is not merged with them: with defaults 3 and an entry of
  // 1, geolocation (2) is denied.
  if (site) return (*site & bit) != 0;
  return (defaults & bit) != 0;
}

bool on_permission_requested(const platform::PermissionRequest& request, const SharedCells& cells) {
  if (request.kinds.empty()) return false;
  const std::string host = base::host_of_url(request.url).value_or("");
  const std::uint8_t defaults = cells.perm_defaults->load();
  // An address without a host can have no entry, so the defaults decide.
  const std::optional<std::uint8_t> site = host.empty() ? std::nullopt : cells.site_perms->lookup(host);
  bool allow = true;
  for (PermissionKind kind : request.kinds) {
    const bool ok = permission_allowed(kind, site, defaults);
    if (kind == PermissionKind::multiple_downloads)
      log_info("permissions: multiple downloads host=" + host + " allow=" + (ok ? "true" : "false"));
    // There is no early exit, so multiple downloads is logged even after a refused kind.
    allow = allow && ok;
  }
  return allow;
}

}  // namespace lumra::app::tabs
