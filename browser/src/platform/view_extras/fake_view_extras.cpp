/*
 * Stands in for the engine's extra view features: calls from the browser are recorded per view id,
 * or answered from values set beforehand, while the fire functions play the engine's part and
 * invoke the attached handlers. Handlers must be attached before firing, and a second attach for a
 * view replaces the first set.
 */
#include "platform/view_extras/fake_view_extras.hpp"

namespace lumra::platform::fake {

void FakeViewExtras::attach_requests(WebView& view, ViewRequestEvents events) {
  events_[view.id()] = std::move(events);
}

Status FakeViewExtras::set_view_proxy(WebView& view, const ProxySettings& proxy) {
  // Fails before storing, so the view's earlier proxy stays on record.
  if (proxy_fails) return std::unexpected(PlatformError::failure("proxy refused"));
  proxies_[view.id()] = proxy;
  return {};
}

std::optional<HistoryAbility> FakeViewExtras::history_ability(WebView& view) {
  auto it = histories.find(view.id());
  if (it == histories.end()) return std::nullopt;
  return it->second;
}

Status FakeViewExtras::run_editing_command(WebView& view, EditingCommand command) {
  editing.emplace_back(view.id(), command);
  return {};
}

Status FakeViewExtras::open_inspector(WebView& view) {
  inspected.push_back(view.id());
  return {};
}

Status FakeViewExtras::show_print_dialog(WebView& view) {
  // A refused print is not recorded.
  if (print_fails) return std::unexpected(PlatformError::failure("no printing"));
  printed.push_back(view.id());
  return {};
}

void FakeViewExtras::main_resource_source(WebView& view, SourceCallback done) {
  auto it = sources.find(view.id());
  // `done` is called before this function returns, on both paths.
  if (it == sources.end()) return done(std::unexpected(std::string("no source")));
  done(it->second);
}

std::optional<bool> FakeViewExtras::fire_permission(std::uint64_t view_id, const PermissionRequest& request) {
  auto it = events_.find(view_id);
  // Nullopt means that no handler was there to ask, which differs from a handler that answered
  // false.
  if (it == events_.end() || !it->second.on_permission) return std::nullopt;
  return it->second.on_permission(request);
}

std::optional<bool> FakeViewExtras::fire_context_menu(std::uint64_t view_id, const ContextMenuRequest& request) {
  auto it = events_.find(view_id);
  if (it == events_.end() || !it->second.on_context_menu) return std::nullopt;
  return it->second.on_context_menu(request);
}

std::optional<bool> FakeViewExtras::fire_right_drag(std::uint64_t view_id, const RightDrag& drag) {
  auto it = events_.find(view_id);
  if (it == events_.end() || !it->second.hold_right_press) return std::nullopt;
  // The hold question comes first; if it is declined, the drag handler is not called. A held press
  // without a drag handler also gives false.
  if (!it->second.hold_right_press()) return false;
  return it->second.on_right_drag && it->second.on_right_drag(drag);
}

}  // namespace lumra::platform::fake
