#pragma once

// The one factory of tab and pane web views: the view with its first
// content, bounds, colour and page script, its handlers, and the proxy of
// its route (also on a private view's own data, which does not inherit it).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tabs/handlers.hpp"
#include "app/tabs/tabs_host.hpp"
#include "platform/web_view_host.hpp"

namespace lumra::app::tabs {

struct WebviewSetup {
  platform::WebViewHost& parent;
  RouteChoice route{};
  bool is_private = false;
  bool music_proxy = false;
  std::optional<std::string> url{};
  std::optional<std::string> html{};  // shown under "lumra://newtab"
  platform::Rect bounds{};
  std::vector<platform::DocumentScript> init_script{};
  std::uint64_t view_id = 0;
  bool is_pane = false;
  platform::Rgba background{};
  EventProxy proxy;
  Sender<AppEvent> page_sender;
  SharedCells cells{};
  SiteChecks checks{};
  const base::Clock* clock = nullptr;
};

// The created view, hidden, or the reason it could not be made.
[[nodiscard]] std::expected<std::unique_ptr<platform::WebView>, std::string> setup_tab_webview(
    const WebviewSetup& setup);

// Hands the ad-blocking rules in force to the engine's request classifier
// when they changed since the last time (a broken rules cell: no hosts).
void publish_request_rules(TabsState& state, platform::WebViewHost& host);

void set_webview_muted(platform::WebView& view, bool muted);

// The colour bytes of a packed red-lowest value.
[[nodiscard]] platform::Rgba rgba_of(std::uint32_t packed);

}  // namespace lumra::app::tabs
