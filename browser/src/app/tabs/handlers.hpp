#pragma once

// The handlers of a tab's or pane's web view. They run in engine callbacks
// on the main thread, never touch the App, and reach it only by posting
// AppEvents or by reading the shared cells.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/events/app_event.hpp"
#include "app/events/channel.hpp"
#include "app/events/event_queue.hpp"
#include "app/tabs/shared_cells.hpp"
#include "app/tabs/tabs_host.hpp"
#include "base/clock.hpp"
#include "platform/view_extras/view_extras.hpp"
#include "platform/web_view.hpp"

namespace lumra::app::tabs {

// What every handler of one web view is given at set-up.
struct HandlerContext {
  EventProxy proxy;
  Sender<AppEvent> page_sender;
  SharedCells cells;  // the view's own references
  SiteChecks checks;
  const base::Clock* clock = nullptr;  // outlives every web view
  std::uint64_t view_id = 0;  // the owning tab's id
  bool pane = false;
  bool music_proxy = false;
  bool is_private = false;
};

// Navigation: false cancels it (an event tells the main loop what to do).
[[nodiscard]] bool strip_tracking_params(const HandlerContext& ctx, const std::string& url, bool form_post = false);

// Addresses a page may open in a new tab: http and https only. Internal and
// file addresses are opened by the browser itself, never for a page.
[[nodiscard]] bool page_may_open(const std::string& url);
void on_new_window_requested(const HandlerContext& ctx, const std::string& url);

// True suppresses the engine's own menu.
[[nodiscard]] bool on_context_menu_requested(const HandlerContext& ctx, const platform::ContextMenuRequest& request);

// A right-button drag past the dead zone: "back" or "forward" when it went
// mostly sideways (left or right), else "top" or "bottom" (up or down).
inline constexpr std::int32_t kGestureDeadZone = 28;
[[nodiscard]] std::optional<std::string_view> gesture_action(const platform::RightDrag& drag);
// True takes the drag as a gesture (posted as MouseGesture); false leaves
// it to the page as a click.
[[nodiscard]] bool on_right_drag(const HandlerContext& ctx, const platform::RightDrag& drag);

// The host-level and request handlers, bound to `ctx`.
[[nodiscard]] platform::WebViewEvents make_view_events(const HandlerContext& ctx);
[[nodiscard]] platform::ViewRequestEvents make_request_events(const HandlerContext& ctx);

}  // namespace lumra::app::tabs
