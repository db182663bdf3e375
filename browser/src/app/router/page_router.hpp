#pragma once

// The page message router: every message a page script posts ({"tw": kind,
// ...}) reaches its owner only after its sender passed the tests its kind
// needs: the sender is one of the browser's own pages (judged when the
// message arrived, from the sending document's real address), the sender is
// the active tab, the sender is the warning page that echoes its one-time
// nonce, or the message carries the per-run bridge secret.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"

namespace lumra::app::router {

// Who posted a message, as the web view's message handler saw it.
struct PageIpcSender {
  std::uint64_t view_id = 0;
  bool pane = false;      // the tab's right pane posted it
  bool internal = false;  // the sending document is one of the browser's own pages
  // The sending frame's address as the engine reported it; the page cannot
  // claim another.
  std::string sender_url{};
};

// The verdict for a sending document's address: the browser's own pages
// live under "lumra://".
[[nodiscard]] bool is_internal_address(std::string_view sender_url);

// Operations of features that own some kinds; an empty one does nothing
// (and a token checker that is missing accepts no token).
struct RouterHooks {
  // Userscript bridge messages need the whole sender: pane and frame address.
  std::function<void(App&, const PageIpcSender&, const nlohmann::json&)> gm{};
  std::function<void(App&, std::uint64_t view_id, const nlohmann::json&)> pw{};
  std::function<void(App&, std::uint64_t view_id, const nlohmann::json&)> userscript_page{};
  std::function<void(App&, const std::string& combo)> run_shortcut{};
  std::function<void(App&, std::size_t tab_index, const std::string& query)> show_search_page{};
  // Whether the message carries the seeded music script's own token.
  std::function<bool(const App&, const nlohmann::json& message)> music_script_token{};
};

// Block counts that changed inside the gap between two updates of the UI
// page reach it now, once the gap has passed; the loop's pass calls this.
void blocked_counts_catch_up(App& app, state::BridgeState& bridge);

// A right-button drag in the active tab's page or pane: scrolls it to the
// top or the bottom, or moves it back or forward.
void mouse_gesture(App& app, state::BridgeState& bridge, const MouseGesture& gesture);

// The engine read a new icon for a tab's page: the tab strip shows it at once.
// Only a small PNG data address is taken (never an address the UI would fetch
// off the tab's route); a pane's icon is not the tab's.
void page_icon(App& app, state::BridgeState& bridge, const IconChanged& icon);

// Runs one message. Every outcome is a state change, a handler call, a
// rate-limited warning line or nothing.
void page_ipc_dispatch(App& app, state::BridgeState& bridge, const RouterHooks& hooks, const PageIpcSender& sender,
                       std::string_view text);

// A warning page is about to show in this view and pane for `diverted_url`:
// returns the one-time nonce the page must send back with "allowbad" and
// "gonav". A later page replaces the record.
[[nodiscard]] std::string register_warning_page(state::BridgeState& bridge, std::uint64_t view_id, bool pane,
                                                std::string_view diverted_url);
// The view navigated or closed: its warning page can no longer answer.
void forget_warning_page(state::BridgeState& bridge, std::uint64_t view_id);

// Context-menu "open link/image": only web addresses, and local files from
// a local file page.
[[nodiscard]] bool context_link_openable(std::string_view target, std::string_view page_url);

enum class OverlayKeep { none, context_menu };

// Closes the UI page's overlays (panel, menus, suggestions, bubble) but the
// one `keep` names; relayouts and pushes only when something was open.
void hide_chrome_overlays(App& app, state::BridgeState& bridge, OverlayKeep keep);

}  // namespace lumra::app::router
