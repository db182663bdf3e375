#pragma once

// The tab operations the rest of the App calls: each forwards to the tabs
// module with the App as its host (app_tabs_host.hpp), so the tab list has
// one home, app.tabs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/tabs/music_sites.hpp"

namespace lumra::app {

// Height of the UI page's bars while no overlay is open (logical pixels).
inline constexpr double kChromeBarsHeight = 92;
inline constexpr const char* kNewTabPage = "lumra://newtab";

}  // namespace lumra::app

namespace lumra::app::tabs {

// Creates a tab with its own web view, adds it, activates it when asked or
// when it is the first tab, relayouts and saves the session. Without an
// address it opens the new-tab page. Returns the tab's index.
std::optional<std::size_t> new_tab_full(App& app, std::optional<std::string> url, bool activate, bool music,
                                        bool pinned, bool is_private);
void activate_tab(App& app, std::size_t index);
void relayout(App& app);
// The loop's wake-up work: web views retired long enough ago are destroyed,
// pages queued to hide are hidden and a settled active tab is shown.
void drain_retired(App& app);
void layout_housekeeping(App& app);
// A page asked for a new window; the engine's answer to a freeze request.
void open_popup(App& app, const OpenPopup& event);
void apply_freeze_result(App& app, std::uint64_t id, bool ok);
// Saves the session first, then closes every tab's and pane's web view.
void close_all_webviews(App& app);
void probe_tab_state(App& app, std::size_t index);
void show_page_toast(App& app, std::uint64_t view_id, const std::string& text);
void recreate_youtube_tabs(App& app);
// Fresh views in place for the live tabs of `host` (ASCII case ignored), so
// their pages load again with the current page script.
void recreate_site_tabs(App& app, std::string_view host);

// Memory Saver operations of the loop's housekeeping.
void sample_process_metrics(App& app);
void sample_system_status(App& app);
[[nodiscard]] std::string keep_awake_reason(App& app, std::size_t index);
[[nodiscard]] bool is_discardable(App& app, std::size_t index);
[[nodiscard]] bool freeze_tab(App& app, std::size_t index);
[[nodiscard]] bool discard_tab(App& app, std::size_t index);
// The active tab's zoom: 0 resets it, any other value changes it by that
// step; kept on the tab and applied to its view.
void zoom_active_tab(App& app, double delta);
// The page message "fullscreen" of the active tab, and F11 / "windowFull".
void page_fullscreen_changed(App& app, bool on);
void toggle_fullscreen(App& app);
// Tabs' own context menu (their handlers leave the engine's alone while it
// is off) goes with the "firefox" look: at start and on every change of it.
void publish_own_menu_flag(App& app);
// Hides a tab's web view that is no longer shown and lowers its memory target.
void hide_tab_view(App& app, std::size_t index);

// The page-state probe script, run in a tab after a finished load and by
// the Memory Saver.
inline constexpr const char* kProbeScript =
    "try { window.__lumraProbe && window.__lumraProbe(); } catch (e) {}";

}  // namespace lumra::app::tabs
