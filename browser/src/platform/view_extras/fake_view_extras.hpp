#pragma once

// The fake backend's ViewExtras: keeps each view's request handlers by view
// id so tests can raise requests, and records the proxies set.

#include <cstdint>
#include <map>
#include <optional>

#include "platform/view_extras/view_extras.hpp"

namespace lumra::platform::fake {

class FakeViewExtras final : public ViewExtras {
 public:
  void attach_requests(WebView& view, ViewRequestEvents events) override;
  Status set_view_proxy(WebView& view, const ProxySettings& proxy) override;

  bool proxy_fails = false;

  // nullopt when the view has no handler.
  std::optional<bool> fire_permission(std::uint64_t view_id, const PermissionRequest& request);
  std::optional<bool> fire_context_menu(std::uint64_t view_id, const ContextMenuRequest& request);
  bool has_requests(std::uint64_t view_id) const { return events_.contains(view_id); }
  const std::map<std::uint64_t, ProxySettings>& proxies() const { return proxies_; }

 private:
  std::map<std::uint64_t, ViewRequestEvents> events_;
  std::map<std::uint64_t, ProxySettings> proxies_;
};

}  // namespace lumra::platform::fake
