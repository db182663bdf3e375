#pragma once

// The per-site permission map shared between the main thread and the page
// web views' permission-request handler: host -> the bits the user allowed
// (1 notifications, 2 geolocation, 4 camera, 8 microphone). Readers see the
// whole old map or the whole new one, never a mix.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::base {

class SitePermissions {
 public:
  using Map = std::map<std::string, std::uint8_t, std::less<>>;

  SitePermissions() : map_(std::make_shared<const Map>()) {}

  // The bits for a host as stored in the rules, or none when no rule gives
  // any.
  [[nodiscard]] std::optional<std::uint8_t> lookup(std::string_view host) const {
    const auto map = snapshot();
    const auto it = map->find(host);
    if (it == map->end()) return std::nullopt;
    return it->second;
  }

  [[nodiscard]] std::shared_ptr<const Map> snapshot() const {
    std::lock_guard guard(lock_);
    return map_;
  }

  void replace(Map fresh) {
    auto next = std::make_shared<const Map>(std::move(fresh));
    std::lock_guard guard(lock_);
    map_.swap(next);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const Map> map_;
};

// Rebuilds the map from rules that have `host` (text) and `perms` (an
// optional byte): each rule with `perms` gives host -> perms & 15, a later
// rule of the same host winning; rules without `perms` are left out.
template <class Rules>
void publish_site_perms(SitePermissions& permissions, const Rules& rules) {
  SitePermissions::Map fresh;
  for (const auto& rule : rules) {
    if (rule.perms) fresh.insert_or_assign(rule.host, static_cast<std::uint8_t>(*rule.perms & 15));
  }
  permissions.replace(std::move(fresh));
}

}  // namespace lumra::base
