/*
 * Turns the engine's callbacks for one web view into events for the main loop. Two builders bind
 * copies of the context into callbacks; those that must answer at once, such as navigation and
 * menu requests, return a verdict and post an event for whatever the loop has to do. Switches that
 * can change during a view's life are loaded from the shared cells at each call, so they apply
 * without rebuilding the view. Page messages go through a channel of their own.
 */
#include "app/tabs/handlers.hpp"

#include "adblock/filter/request_filter.hpp"
#include "app/tabs/crash.hpp"
#include "app/tabs/permissions.hpp"
#include "app/tabs/tracking_params.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::app::tabs {
namespace {

// A failed post (the loop is gone) is dropped.
void post(const HandlerContext& ctx, AppEvent event) { (void)send_app_event(ctx.proxy, std::move(event)); }

bool host_allowed(const HandlerContext& ctx, const std::optional<std::string>& host) {
  return host && ctx.cells.allowed_hosts->contains(*host);
}

// A right-button gesture within the last 700 ms opens no menu at all.
bool gesture_recent(const HandlerContext& ctx) {
  const std::uint64_t stamp = ctx.cells.gesture_ms->load();
  // A zero stamp means no gesture has been recorded yet.
  if (stamp == 0 || ctx.clock == nullptr) return false;
  const std::uint64_t now = ctx.clock->unix_millis();
  // If the clock was set back, the age becomes 0 instead of wrapping to a huge number, and the
  // gesture counts as recent.
  const std::uint64_t age = now > stamp ? now - stamp : 0;
  return age <= 699;
}

}  // namespace

// Runs the checks in a fixed order; the first that matches posts one event and cancels the
// navigation. Parameters are stripped first, so that the later checks judge the address that will
// really be loaded. A check that was not supplied is skipped.
bool strip_tracking_params(const HandlerContext& ctx, const std::string& url, bool form_post) {
  // Re-issuing a form POST without its parameters would turn it into a GET
  // that loses the form: only the other checks apply to it.
  if (auto cleaned = without_tracking_params(url); !form_post && cleaned && *cleaned != url) {
    // Posted only for an address that differs from the request. Otherwise a clean address would be
    // cancelled and requested again without end.
    post(ctx, NavigateView{*cleaned, ctx.view_id, ctx.pane});
    return false;
  }
  const std::optional<std::string> host = base::host_of_url(url);
  // A host on the allowed list passes this check and the address warnings, but not the filter
  // check at the end.
  if (host && !host->empty() && ctx.checks.is_malware_test_host && ctx.checks.is_malware_test_host(*host) &&
      !host_allowed(ctx, host)) {
    post(ctx, UnsafeSite{url, std::nullopt, ctx.view_id, ctx.pane});
    return false;
  }
  // An address without a host cannot be on the allowed list, so it is still checked for warnings.
  if (ctx.cells.redirect_guard->load() && !host_allowed(ctx, host) && ctx.checks.address_warnings) {
    if (auto warnings = ctx.checks.address_warnings(url)) {
      post(ctx, UnsafeSite{url, std::move(warnings), ctx.view_id, ctx.pane});
      return false;
    }
  }
  if (adblock::is_userscript_url(url)) {
    post(ctx, UserscriptUrl{url, ctx.view_id, ctx.pane});
    return false;
  }
  if (ctx.checks.blocked_by_filter && ctx.checks.blocked_by_filter(url)) {
    post(ctx, BlockedPage{url, ctx.view_id, ctx.pane});
    return false;
  }
  return true;
}

bool page_may_open(const std::string& url) {
  const std::string_view text = base::trim(url);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = base::to_ascii_lower(text.substr(0, colon));
  return (scheme == "http" || scheme == "https") && text.substr(colon).starts_with("://");
}

void on_new_window_requested(const HandlerContext& ctx, const std::string& url) {
  const std::string_view trimmed = base::trim(url);
  if (trimmed.empty() || base::equals_ignore_ascii_case(trimmed, "about:blank")) return;
  if (!page_may_open(url)) return;
  // The opener's music and private flags travel along, so the loop can tell what kind of tab
  // asked.
  post(ctx, OpenPopup{url, ctx.music_proxy, ctx.is_private});
}

bool on_context_menu_requested(const HandlerContext& ctx, const platform::ContextMenuRequest& request) {
  // A split pane keeps the engine's menu: the browser's acts on the tab.
  if (!ctx.cells.own_menu->load() || ctx.pane) return false;
  // True without an event: the engine's menu is suppressed and the browser's is not opened either.
  if (gesture_recent(ctx)) return true;
  const std::string& page = request.page_url;
  if (!page.empty() && !page.starts_with("http://") && !page.starts_with("https://") && !page.starts_with("file://"))
    return false;  // internal and blank pages keep the engine's menu
  ShowContextMenu event;
  event.view = ctx.view_id;
  event.link = request.link.value_or("");
  event.source = request.source.value_or("");
  event.selection = request.selection.value_or("");
  event.page = page;
  event.x = request.x;
  event.y = request.y;
  // The kind crosses to the event as a plain number, so the order of the platform's enum values
  // matters to whoever reads it.
  event.kind = static_cast<std::uint32_t>(request.kind);
  event.editable = request.editable;
  post(ctx, std::move(event));
  return true;
}

// A drag of (-40, 10) gives "back" and (5, 60) gives "bottom". At exactly 28 on both axes it is
// still a click, and equal distances such as (30, 30) count as vertical.
std::optional<std::string_view> gesture_action(const platform::RightDrag& drag) {
  // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow.
  const std::int64_t dx = drag.dx, dy = drag.dy;
  const std::int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  if (ax <= kGestureDeadZone && ay <= kGestureDeadZone) return std::nullopt;
  if (ax > ay) return dx < 0 ? "back" : "forward";
  return dy < 0 ? "top" : "bottom";
}

bool on_right_drag(const HandlerContext& ctx, const platform::RightDrag& drag) {
  if (!ctx.cells.gestures->load()) return false;
  const auto action = gesture_action(drag);
  if (!action) return false;
  post(ctx, MouseGesture{ctx.view_id, ctx.pane, std::string(*action)});
  return true;
}

// Each callback holds its own copy of the context, so the caller's may go away once this returns.
// The clock is the exception: only its pointer is copied.
platform::WebViewEvents make_view_events(const HandlerContext& ctx) {
  platform::WebViewEvents ev;
  ev.on_navigation_request = [ctx](const std::string& url, bool form_post) {
    return strip_tracking_params(ctx, url, form_post);
  };
  ev.on_load = [ctx](platform::LoadStage stage, const std::string& url) {
    post(ctx, PageLoad{url, ctx.view_id, stage == platform::LoadStage::finished, ctx.pane});
  };
  ev.on_title = [ctx](const std::string& title) { post(ctx, TitleChanged{title, ctx.view_id, ctx.pane}); };
  ev.on_url_changed = [ctx](const std::string& url) { post(ctx, UrlChanged{url, ctx.view_id, ctx.pane}); };
  ev.on_icon = [ctx](const std::string& icon) { post(ctx, IconChanged{icon, ctx.view_id, ctx.pane}); };
  // Page messages take the second channel, read by the forwarding thread.
  ev.on_page_message = [ctx](const platform::PageMessage& m) {
    (void)ctx.page_sender.send(PageIpc{m.text, ctx.view_id, ctx.pane, m.sender_url});
  };
  ev.on_new_window = [ctx](const std::string& url) { on_new_window_requested(ctx, url); };
  ev.on_process_failed = [ctx](platform::ProcessFailure failure, const std::string& url) {
    // The address goes along so that the loop can return to the page the view was heading for.
    post(ctx, WebviewCrashed{.view = ctx.view_id, .kind = process_failure_kind(failure), .pane = ctx.pane, .url = url});
  };
  return ev;
}

platform::ViewRequestEvents make_request_events(const HandlerContext& ctx) {
  platform::ViewRequestEvents ev;
  SharedCells cells = ctx.cells;
  ev.on_permission = [cells](const platform::PermissionRequest& r) { return on_permission_requested(r, cells); };
  ev.on_context_menu = [ctx](const platform::ContextMenuRequest& r) { return on_context_menu_requested(ctx, r); };
  // Reads the same switch as on_right_drag: while gestures are off, the press is not held back and
  // no drag is taken.
  ev.hold_right_press = [gestures = cells.gestures] { return gestures->load(); };
  ev.on_right_drag = [ctx](const platform::RightDrag& d) { return on_right_drag(ctx, d); };
  return ev;
}

}  // namespace lumra::app::tabs
