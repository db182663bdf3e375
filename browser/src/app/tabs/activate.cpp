/*
 * Switches the visible tab and keeps web views in step with it: the tab being left is blurred and
 * probed, the one being entered is resumed if frozen or given a new view if it has none. Reloading
 * goes through the same waking path when there is no view to reload. Freezing is asynchronous, so
 * the frozen and freeze_pending flags decide whether a suspension result still counts.
 */
#include "app/tabs/activate.hpp"

#include "app/tabs/fullscreen.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/split_view.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/tab_view.hpp"
#include "app/tabs/webview_setup.hpp"
#include "base/log.hpp"

namespace lumra::app::tabs {
namespace {

// The first half tests that the function exists, so the script does nothing on a page that has not
// defined it.
constexpr const char* kHideContextMenu = "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();";

void run(platform::WebView& view, const std::string& script) { view.run_script(script, platform::ScriptWorld::page); }

void close_context_menu(Tabs& t) {
  bool& open = t.host.context_menu_open();
  if (!open) return;
  open = false;
  if (platform::WebView* chrome = t.host.chrome_view()) run(*chrome, kHideContextMenu);
  // The menu's overlay area is part of the layout, so dropping it needs a relayout; without one
  // set, none is done.
  if (t.state.layout.dom_overlay_rect) {
    t.state.layout.dom_overlay_rect.reset();
    relayout(t);
  }
}

void leave_tab(Tabs& t, Tab& left) {
  if (left.right_pane && left.right_pane->webview) {
    platform::WebView& pane = *left.right_pane->webview;
    pane.set_visible(false);
    pane.run_script(kBlurScript, platform::ScriptWorld::isolated);
  }
  if (!left.webview) return;
  left.webview->run_script(kBlurScript, platform::ScriptWorld::isolated);
  // The blur above still runs for a frozen tab, but no probe is started and probed_at keeps its
  // old value.
  if (left.frozen || left.freeze_pending) return;
  left.probed_at = t.now();
  left.webview->run_script(t.host.probe_script(), platform::ScriptWorld::isolated);
}

}  // namespace

void activate_tab(Tabs& t, std::size_t index) {
  TabsState& st = t.state;
  if (index >= st.list.size()) return;
  if (index != st.active) close_context_menu(t);
  // Kept as an id because the fullscreen call below identifies the tab by id, not by position.
  const std::optional<std::uint64_t> before = has_active(st) ? std::optional(st.list[st.active].id) : std::nullopt;
  if (index != st.active && has_active(st)) leave_tab(t, st.list[st.active]);
  // The page of the tab active before leaves fullscreen, and so does the window.
  if (before) end_page_fullscreen_of(t, *before, true);
  // Must come before wake_tab: a frozen tab still has its web view, so wake_tab would return at
  // once and leave it frozen.
  resume_tab(st, index);
  st.active = index;
  st.pane_focused = false;
  t.host.open_panel().reset();
  st.layout.tab_menu.reset();
  wake_tab(t, index);
  create_right_pane(t, index);
  st.list[index].activated_at = t.now();
  relayout(t);
  t.host.push();
}

void focus_page(Tabs& t) {
  Tab* tab = active_tab(t.state);
  if (tab == nullptr) return;
  // With the pane focused but without a view, nothing gets focus; there is no fallback to the main
  // page.
  platform::WebView* view = t.state.pane_focused
                                ? (tab->right_pane ? tab->right_pane->webview.get() : nullptr)
                                : tab->webview.get();
  if (view != nullptr) view->focus();
}

void reload_tab_at(Tabs& t, std::uint64_t id) {
  auto index = index_of(t.state, id);
  if (!index) return;
  if (*index != t.state.active) activate_tab(t, *index);
  reload_active(t);
  t.host.push();
}

void reload_active(Tabs& t) {
  TabsState& st = t.state;
  if (st.pane_focused) {
    Tab* tab = active_tab(st);
    if (tab && tab->right_pane) {
      if (tab->right_pane->webview) {
        tab->right_pane->webview->reload();
      } else {
        // The pane is there but its view is not, so a new view is created in place of a reload.
        create_right_pane(t, st.active);
        relayout(t);
      }
      return;
    }
    // The flag was set although the tab has no right pane; clear it and reload the main page.
    st.pane_focused = false;
  }
  Tab* tab = active_tab(st);
  if (tab == nullptr) return;
  if (tab->search_query) {
    const std::string query = *tab->search_query;
    t.host.show_search_page(st.active, query);
  } else if (!tab->webview) {
    wake_tab(t, st.active);
    create_right_pane(t, st.active);
    relayout(t);
  } else {
    tab->webview->reload();
  }
}

void wake_tab(Tabs& t, std::size_t index) {
  TabsState& st = t.state;
  if (index >= st.list.size()) return;
  Tab& tab = st.list[index];
  // A search tab is left without a web view here; reload_active redraws it through
  // show_search_page instead.
  if (tab.webview || tab.search_query) return;
  const std::string url = tab.url;
  // Waking can only drop the music proxy, never add it: a flagged tab keeps it if the setting is
  // on and the route is ready, otherwise it wakes on the ordinary route.
  if (tab.music_proxy) tab.music_proxy = t.host.settings().proxy_on && t.host.music_proxy_ready();
  auto view = create_tab_view(t, tab.id, tab.is_private, tab.music_proxy, page_for(url));
  // The list may not change during set-up, but take the record afresh.
  Tab& woken = st.list[index];
  if (!view) {
    log_error("не удалось разбудить вкладку: " + view.error());
    woken.loading = false;
    return;
  }
  // An unknown process id becomes 0, which the memory sampling treats as no process to measure.
  woken.webview_pid = static_cast<std::uint32_t>((*view)->process_id().value_or(0));
  (*view)->set_visible(false);
  (*view)->set_zoom(woken.zoom);
  if (woken.muted) set_webview_muted(**view, true);
  woken.webview = std::move(*view);
  woken.loading = true;
  woken.settling = true;
  woken.frozen = false;
  woken.freeze_pending = false;
  woken.probed_at.reset();
}

void resume_tab(TabsState& state, std::size_t index) {
  if (index >= state.list.size()) return;
  Tab& tab = state.list[index];
  // Clearing freeze_pending matters even when the tab is not frozen yet: it makes
  // apply_freeze_result ignore the answer still on its way.
  if (!tab.frozen && !tab.freeze_pending) return;
  if (tab.webview) {
    (void)tab.webview->resume();
    (void)tab.webview->set_memory_target(platform::MemoryTarget::normal);
  }
  tab.frozen = false;
  tab.freeze_pending = false;
}

void apply_freeze_result(Tabs& t, std::uint64_t id, bool ok) {
  Tab* tab = find_tab(t.state, id);
  const bool awaited = tab && tab->freeze_pending && tab->webview;
  if (awaited) {
    tab->freeze_pending = false;
    tab->frozen = ok;
    if (ok) {
      tab->freeze_note.clear();
      log_warn("Memory Saver: вкладка заморожена (TrySuspend).");
    } else {
      // A refusal leaves the tab running and keeps the reason in the note; a later success clears
      // it.
      tab->freeze_note = "движок не разрешил заморозку";
    }
  }
  t.host.push();
}

}  // namespace lumra::app::tabs
