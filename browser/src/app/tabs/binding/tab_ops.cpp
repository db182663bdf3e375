/*
 * Gives the App-level tab operations their bodies. A forwarding call builds an AppTabsHost and a
 * Tabs on the stack over app.tabs and hands them to the overload of the same name that takes a
 * Tabs. Both objects last only for that call, while the lasting state stays in app.tabs, so the
 * next call sees what this one changed. The remaining functions work on web views or shared cells
 * directly: they probe a page, show a note in it, replace its view or hide it.
 */
#include "app/tabs/binding/tab_ops.hpp"

#include <memory>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/session/session.hpp"
#include "app/tabs/activate.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/fullscreen.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/memory_saver.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/unload.hpp"
#include "app/tabs/video_site.hpp"
#include "app/tabs/view_controls.hpp"
#include "assets/assets.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace lumra::app::tabs {

std::optional<std::size_t> new_tab_full(App& app, std::optional<std::string> url, bool activate, bool music,
                                        bool pinned, bool is_private) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  return new_tab_full(t, std::move(url), activate, music, pinned, is_private);
}

void activate_tab(App& app, std::size_t index) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  activate_tab(t, index);
}

void relayout(App& app) {
  if (!app.window) return;
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  // Set before the forwarded call, so that the layout pass runs with the height the present
  // settings give.
  app.win.chrome_height = chrome_height(app.store.settings);
  relayout(t);
}

void drain_retired(App& app) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  drain_retired(t);
}

void layout_housekeeping(App& app) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  layout_housekeeping(t);
}

void open_popup(App& app, const OpenPopup& event) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  open_popup(t, event);
}

void apply_freeze_result(App& app, std::uint64_t id, bool ok) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  apply_freeze_result(t, id, ok);
}

void close_all_webviews(App& app) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  // This retires the views of the tabs themselves but leaves each right pane its own, which is why
  // the loop below resets those separately.
  close_all_webviews(t);
  // Shutting down: nothing waits for the retire delay.
  for (Tab& tab : app.tabs.list)
    if (tab.right_pane) tab.right_pane->webview.reset();
  // Letting go of the list drops the views that were retired a moment ago as well as older ones
  // still waiting.
  app.tabs.retired_webviews.clear();
  // The pages queued for hiding have lost their views by now, so the queue must not outlive them.
  app.tabs.layout.deferred_hide.clear();
}

void probe_tab_state(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  Tab& tab = app.tabs.list[index];
  // A suspended page answers nothing: its last report stands.
  if (!tab.webview || tab.frozen || tab.freeze_pending) return;
  // Stamped when the script is sent, not when the page answers, so a page that stays silent still
  // counts as probed at this time.
  tab.probed_at = app.now();
  tab.webview->run_script(kProbeScript, platform::ScriptWorld::isolated);
}

void show_page_toast(App& app, std::uint64_t view_id, const std::string& text) {
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->webview) return;
  // The page tools' own note, kept on one line.
  const std::string script = "(function(){" + std::string(assets::get("page_tools/toast.js")) + "__lumraToast(" +
                             json::escape(text) + ",2800,true);})();";
  tab->webview->run_script(script, platform::ScriptWorld::isolated);
}

void recreate_youtube_tabs(App& app) {
  // The video site's ad filtering is baked into a view's page script: its
  // tabs get fresh views in place, keeping their record and address.
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    Tab& tab = app.tabs.list[i];
    // A tab without a view is skipped because it has no old page script to replace; a search tab
    // shows the browser's own results, not a site.
    if (!tab.webview || tab.search_query) continue;
    if (!is_video_site_host(base::host_of_url(tab.url).value_or(""))) continue;
    // The old view leaves the record before wake_tab runs, so the tab is asleep when its new view
    // is made. The list keeps its order, and index i still names the same tab.
    retire_webview(t, std::move(tab.webview));
    wake_tab(t, i);
  }
  // Done once after the loop, whatever the number of tabs replaced.
  chrome::sync_chrome_ui(app);
}

// Works like recreate_youtube_tabs, but picks tabs by comparing the whole host: a call for
// example.com leaves a tab on m.example.com alone.
void recreate_site_tabs(App& app, std::string_view host) {
  AppTabsHost tabs_host(app, app.tabs);
  Tabs t{app.tabs, tabs_host};
  for (std::size_t i = 0; i < app.tabs.list.size(); ++i) {
    Tab& tab = app.tabs.list[i];
    if (!tab.webview || tab.search_query) continue;
    if (!base::equals_ignore_ascii_case(base::host_of_url(tab.url).value_or(""), host)) continue;
    retire_webview(t, std::move(tab.webview));
    wake_tab(t, i);
  }
}

std::string keep_awake_reason(App& app, std::size_t index) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  return keep_awake_reason(t, index);
}

bool is_discardable(App& app, std::size_t index) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  return is_discardable(t, index);
}

bool freeze_tab(App& app, std::size_t index) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  return freeze_tab(t, index);
}

bool discard_tab(App& app, std::size_t index) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  return discard_tab(t, index);
}

void zoom_active_tab(App& app, double delta) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  zoom_active_tab(t, delta);
}

void page_fullscreen_changed(App& app, bool on) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  page_fullscreen_changed(t, on);
}

void toggle_fullscreen(App& app) {
  AppTabsHost host(app, app.tabs);
  Tabs t{app.tabs, host};
  toggle_fullscreen(t);
}

// The context-menu handler loads this cell at each request, so tabs that are already open follow a
// change of look without getting new views.
void publish_own_menu_flag(App& app) { app.tabs.cells.own_menu->store(app.store.settings.ui_style == "firefox"); }

void hide_tab_view(App& app, std::size_t index) {
  if (index >= app.tabs.list.size()) return;
  Tab& tab = app.tabs.list[index];
  if (!tab.webview) return;
  // The memory target is lowered only after the view is out of sight. Its result is dropped on
  // purpose: if the engine refuses, the view is still hidden.
  tab.webview->set_visible(false);
  (void)tab.webview->set_memory_target(platform::MemoryTarget::low);
}

}  // namespace lumra::app::tabs
