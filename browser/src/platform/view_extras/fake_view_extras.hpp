#pragma once

// The fake backend's ViewExtras: keeps each view's request handlers by view
// id so tests can raise requests, and records the proxies set.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/view_extras/view_extras.hpp"

namespace lumra::platform::fake {

class FakeViewExtras final : public ViewExtras {
 public:
  void attach_requests(WebView& view, ViewRequestEvents events) override;
  Status set_view_proxy(WebView& view, const ProxySettings& proxy) override;

  std::optional<HistoryAbility> history_ability(WebView& view) override;
  Status run_editing_command(WebView& view, EditingCommand command) override;
  Status open_inspector(WebView& view) override;
  Status show_print_dialog(WebView& view) override;
  void main_resource_source(WebView& view, SourceCallback done) override;

  bool proxy_fails = false;
  // What the engine answers; by view id.
  std::map<std::uint64_t, HistoryAbility> histories{};
  std::map<std::uint64_t, std::string> sources{};
  bool print_fails = false;
  // What was asked of it, in order.
  std::vector<std::pair<std::uint64_t, EditingCommand>> editing{};
  std::vector<std::uint64_t> inspected{};
  std::vector<std::uint64_t> printed{};

  // nullopt when the view has no handler.
  std::optional<bool> fire_permission(std::uint64_t view_id, const PermissionRequest& request);
  std::optional<bool> fire_context_menu(std::uint64_t view_id, const ContextMenuRequest& request);
  // A right press and its release after a move: false when the press was
  // not held back or the drag went to the page; nullopt without handlers.
  std::optional<bool> fire_right_drag(std::uint64_t view_id, const RightDrag& drag);
  bool has_requests(std::uint64_t view_id) const { return events_.contains(view_id); }
  const std::map<std::uint64_t, ProxySettings>& proxies() const { return proxies_; }

 private:
  std::map<std::uint64_t, ViewRequestEvents> events_;
  std::map<std::uint64_t, ProxySettings> proxies_;
};

}  // namespace lumra::platform::fake
