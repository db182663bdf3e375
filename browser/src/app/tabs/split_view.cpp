/*
 * Runs the second page of a split tab: opening, loading, resizing, swapping, closing and renewing
 * its view. The pane's record lives in its tab and may be without a web view; create_right_pane
 * makes that view, and views taken away go through retire_webview. Operations change the state
 * first, call relayout when the active tab is concerned, and then push to the UI page. Functions
 * that take no id or index work on the active tab and do nothing when there is none, except
 * follow_route_change, which walks the whole list.
 */
#include "app/tabs/split_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/tabs/activate.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/webview_setup.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "settings/colors.hpp"

namespace lumra::app::tabs {
namespace {

constexpr double kRatioMin = 0.05;
constexpr double kRatioMax = 0.95;

bool present(const std::optional<std::string>& text) { return text && !base::trim(*text).empty(); }

void relayout_push(Tabs& t) {
  relayout(t);
  t.host.push();
}

// The pane takes the music-proxy route only while its tab is on it and the
// proxy is usable; otherwise whatever route a new tab view would take.
bool pane_on_music_route(Tabs& t, const Tab& tab) {
  return tab.music_proxy && t.host.settings().proxy_on && t.host.music_proxy_ready();
}

}  // namespace

void open_split_view(Tabs& t, const std::optional<std::string>& address, const std::optional<std::string>& title) {
  TabsState& st = t.state;
  Tab* tab = active_tab(st);
  if (tab == nullptr) return;
  if (tab->right_pane) {
    if (present(address)) {
      navigate_right_pane(t, *address, title);
      t.host.save_session();
    } else {
      // Already split and no address given: only the focus moves, so nothing is saved.
      st.pane_focused = true;
      relayout_push(t);
    }
    return;
  }
  if (tab->search_query) {
    t.host.status_text() = kSplitSearchRefused;
    t.host.push();
    return;
  }
  RightPane pane;
  pane.url = present(address) ? *address : std::string(kNewTabUrl);
  if (present(title)) {
    pane.title = *title;
  } else {
    pane.title = pane.url == kNewTabUrl ? std::string(kNewTabTitle) : pane.url;
  }
  pane.settling = true;
  // The record must be in the tab, url included, before create_right_pane runs: that returns at
  // once without a record and picks the page from its url.
  tab->right_pane = std::move(pane);
  st.pane_focused = true;
  create_right_pane(t, st.active);
  relayout_push(t);
  t.host.save_session();
}

void navigate_right_pane(Tabs& t, const std::string& address, const std::optional<std::string>& title) {
  TabsState& st = t.state;
  Tab* tab = active_tab(st);
  if (tab == nullptr || !tab->right_pane) return;
  // Makes a view only if the pane lacks one, as after a failed creation. Such a view is set up
  // with the pane's old url, and navigate below then sends it to the new address.
  create_right_pane(t, st.active);
  RightPane& pane = *active_tab(st)->right_pane;
  pane.url = address;
  pane.title = present(title) ? *title : std::string(kPaneLoadingTitle);
  pane.loading = true;
  if (pane.webview) pane.webview->navigate(address);
  st.pane_focused = true;
  relayout_push(t);
}

void create_right_pane(Tabs& t, std::size_t index) {
  TabsState& st = t.state;
  if (index >= st.list.size()) return;
  Tab& tab = st.list[index];
  // A view already there is kept, so a caller that wants a fresh one must first move the old one
  // out, as follow_route_change does.
  if (!tab.right_pane || tab.right_pane->webview) return;
  const bool music = pane_on_music_route(t, tab);
  const settings::Settings& settings = t.host.settings();
  platform::WebViewHost& views = t.host.window().views();
  publish_request_rules(st, views);
  WebviewSetup setup{.parent = views, .proxy = t.host.proxy(), .page_sender = t.host.page_sender()};
  setup.route = t.host.tab_route(music);
  setup.is_private = tab.is_private;
  setup.music_proxy = music;
  RightPane& pane = *tab.right_pane;
  pane.loading = true;
  if (pane.url.empty() || pane.url == kNewTabUrl) {
    setup.html = t.host.new_tab_html();
    setup.background = rgba_of(settings::page_bg_color(settings).color.packed());
  } else {
    setup.url = pane.url;
    setup.background = rgba_of(settings::window_bg_argb(settings).packed());
  }
  setup.bounds = split_geometry(t, tab.split_flipped, tab.split_ratio).second;
  setup.init_script = t.host.page_scripts(tab.is_private);
  // The pane shares its tab's id; is_pane tells the two views apart.
  setup.view_id = tab.id;
  setup.is_pane = true;
  setup.cells = st.cells;
  setup.checks = t.host.site_checks();
  setup.clock = &t.host.clock();
  const std::uint64_t id = tab.id;
  auto made = setup_tab_webview(setup);
  // Set-up never changes the list, but the record is taken afresh by id.
  Tab* owner = find_tab(st, id);
  if (!made) {
    log_error("не удалось создать правую панель: " + made.error());
    // The record stays, without a view, so a later navigate_right_pane tries the creation again.
    if (owner && owner->right_pane) owner->right_pane->loading = false;
    return;
  }
  std::unique_ptr<platform::WebView> view = std::move(*made);
  if (!owner || !owner->right_pane) return;
  // Hidden first, since this function does no relayout. A new view knows nothing of earlier
  // settings, so its zoom comes from the pane's record and its mute from the tab's.
  view->set_visible(false);
  view->set_zoom(owner->right_pane->zoom);
  if (owner->muted) set_webview_muted(*view, true);
  RightPane& kept = *owner->right_pane;
  kept.webview_pid = static_cast<std::uint32_t>(view->process_id().value_or(0));
  kept.webview = std::move(view);
  kept.loading = true;
  kept.settling = true;
}

void flip_split(Tabs& t, std::uint64_t id) {
  Tab* tab = find_tab(t.state, id);
  if (tab == nullptr || !tab->right_pane) return;
  tab->split_flipped = !tab->split_flipped;
  // Any tab can be flipped by id, but only the active tab's split is on screen and needs a
  // relayout.
  const Tab* active = active_tab(t.state);
  if (active && active->id == id) relayout(t);
  t.host.push();
  t.host.save_session();
}

void set_split_ratio(Tabs& t, double ratio, bool commit) {
  Tab* tab = active_tab(t.state);
  if (tab == nullptr || !tab->right_pane) return;
  // A ratio that is not a number leaves the divider where it is.
  if (std::isnan(ratio)) ratio = tab->split_ratio;
  const double clamped = std::clamp(ratio, kRatioMin, kRatioMax);
  // Skips the relayout when the divider does not move: dragging from 0.99 to 1.2 gives 0.95 both
  // times. A commit still saves and pushes.
  if (std::abs(clamped - tab->split_ratio) >= std::numeric_limits<double>::epsilon()) {
    tab->split_ratio = clamped;
    relayout(t);
  }
  if (!commit) return;
  t.host.save_session();
  t.host.push();
}

void close_split(Tabs& t, std::uint64_t id) {
  TabsState& st = t.state;
  Tab* tab = find_tab(st, id);
  if (tab == nullptr || !tab->right_pane) return;
  // Moved out and cleared first, so the tab has no pane any more while the view is being retired.
  // A pane without a view passes null, which retire_webview ignores.
  RightPane pane = std::move(*tab->right_pane);
  tab->right_pane.reset();
  retire_webview(t, std::move(pane.webview));
  const Tab* active = active_tab(st);
  if (active && active->id == id) {
    // The flag belongs to whichever tab is active, so closing a background tab's split must leave
    // it alone.
    st.pane_focused = false;
    relayout(t);
  }
  t.host.push();
  t.host.save_session();
}

// Tabs and panes without a view are passed over, because a route is chosen only when a view is
// made.
void follow_route_change(Tabs& t) {
  TabsState& st = t.state;
  for (std::size_t i = 0; i < st.list.size(); ++i) {
    Tab& tab = st.list[i];
    if (tab.webview && tab.search_query) {
      // The results page's links open in its own view: that view moves to
      // the new route too, and the results are fetched again on it.
      const std::string query = *tab.search_query;
      retire_webview(t, std::move(tab.webview));
      // The query was copied above because this drops the original.
      tab.search_query.reset();
      tab.url.clear();
      wake_tab(t, i);
      t.host.show_search_page(i, query);
    } else if (tab.webview) {
      retire_webview(t, std::move(tab.webview));
      wake_tab(t, i);
    }
    // Looked up again, because `tab` would dangle if the calls above moved the list's elements.
    Tab& again = st.list[i];
    if (again.right_pane && again.right_pane->webview) {
      retire_webview(t, std::move(again.right_pane->webview));
      create_right_pane(t, i);
    }
  }
  relayout(t);
  t.host.push();
}

}  // namespace lumra::app::tabs
