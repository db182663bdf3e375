#pragma once

// Values the App owns that every tab web view's handlers read from engine
// callbacks without the App: single words read whole, the two collections
// under their own locks. Each web view's handlers hold their own references.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/url_site_perms.hpp"

namespace lumra::app::tabs {

// Permission bits of the defaults byte and of the site map.
inline constexpr std::uint8_t kPermNotifications = 1;
inline constexpr std::uint8_t kPermGeolocation = 2;
inline constexpr std::uint8_t kPermCamera = 4;
inline constexpr std::uint8_t kPermMicrophone = 8;
inline constexpr std::uint8_t kPermMultipleDownloads = 16;

// Hosts the user chose to open despite a warning.
class AllowedHosts {
 public:
  void add(std::string host) {
    std::lock_guard lock(mutex_);
    hosts_.insert(std::move(host));
  }
  [[nodiscard]] bool contains(const std::string& host) const {
    std::lock_guard lock(mutex_);
    return hosts_.contains(host);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> hosts_;
};

struct SharedCells {
  std::shared_ptr<AllowedHosts> allowed_hosts = std::make_shared<AllowedHosts>();
  std::shared_ptr<std::atomic<bool>> redirect_guard = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<std::uint8_t>> perm_defaults = std::make_shared<std::atomic<std::uint8_t>>(0);
  std::shared_ptr<base::SitePermissions> site_perms = std::make_shared<base::SitePermissions>();
  std::shared_ptr<std::atomic<bool>> download_guard = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> protection = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> own_menu = std::make_shared<std::atomic<bool>>(false);
  // Mouse gestures are on: a right-button drag goes back, forward, up or down.
  std::shared_ptr<std::atomic<bool>> gestures = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<std::uint64_t>> gesture_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace lumra::app::tabs
