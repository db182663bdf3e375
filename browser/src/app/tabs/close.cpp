/*
 * Closes tabs, remembers them in a capped list and opens them again from it. Callers name tabs by
 * id, because each erase shifts the indexes behind it; an index is looked up just before it is
 * used. A closed tab's record leaves the list first, then its fullscreen is ended, its entry is
 * remembered and its views are retired, and only then is the next active tab chosen.
 */
#include "app/tabs/close.hpp"

#include <algorithm>
#include <vector>

#include "app/tabs/activate.hpp"
#include "app/tabs/fullscreen.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::tabs {
namespace {

// A tab with a live view is remembered whatever its address; a sleeping one only when its address
// starts with "http". Past the cap the oldest entries go, from the front.
void remember_closed(TabsState& st, const Tab& tab) {
  if (!tab.webview && !tab.url.starts_with("http")) return;
  st.closed_tabs.push_back({tab.url, tab.title, tab.group, tab.search_query, tab.is_private});
  while (st.closed_tabs.size() > kClosedTabsCap) st.closed_tabs.erase(st.closed_tabs.begin());
}

// Ids of the unpinned tabs among `from`..end (or all but `keep`).
std::vector<std::uint64_t> unpinned_ids(const TabsState& st, std::size_t from, std::uint64_t keep) {
  // The ids are collected before anything is closed, since close_tab erases from the very list
  // walked here.
  std::vector<std::uint64_t> ids;
  for (std::size_t i = from; i < st.list.size(); ++i)
    if (st.list[i].id != keep && !st.list[i].pinned) ids.push_back(st.list[i].id);
  return ids;
}

// Looks the kept tab up again at the end: with five unpinned tabs, closing the others around index
// 3 leaves it at index 0.
void close_then_activate(Tabs& t, std::uint64_t id, std::size_t from) {
  for (std::uint64_t other : unpinned_ids(t.state, from, id)) close_tab(t, other);
  if (auto index = index_of(t.state, id)) activate_tab(t, *index);
}

}  // namespace

void close_tab(Tabs& t, std::uint64_t id) {
  TabsState& st = t.state;
  auto index = index_of(st, id);
  if (!index) return;
  t.host.tab_closing(id);
  // Taken before the erase, while the active index still points at the right tab.
  const ActiveKeeper keeper(st);
  const std::size_t old_active = st.active;
  Tab tab = std::move(st.list[*index]);
  st.list.erase(st.list.begin() + static_cast<std::ptrdiff_t>(*index));
  end_page_fullscreen_of(t, id, false);
  // Must come before the view is moved out below, because remember_closed checks whether the tab
  // has one.
  remember_closed(st, tab);
  retire_webview(t, std::move(tab.webview));
  if (tab.right_pane) retire_webview(t, std::move(tab.right_pane->webview));
  if (st.list.empty()) {
    st.active = 0;
    (void)new_tab_full(t, std::nullopt, true, false, false, false);
    return;
  }
  // When the active tab itself was closed, its place goes to the tab that slid into it, or to the
  // new last one: closing index 4 of five gives min(4, 3) = 3, closing index 1 keeps 1.
  if (!keeper.restore(st) || keeper.id() == id) st.active = std::min(old_active, st.list.size() - 1);
  activate_tab(t, st.active);
  t.host.save_session();
}

void close_other_tabs(Tabs& t, std::uint64_t id) {
  if (!index_of(t.state, id)) return;
  close_then_activate(t, id, 0);
}

void close_tabs_right(Tabs& t, std::uint64_t id) {
  auto index = index_of(t.state, id);
  if (!index) return;
  close_then_activate(t, id, *index + 1);
}

void reopen_closed_tab(Tabs& t, std::optional<std::size_t> index) {
  TabsState& st = t.state;
  if (st.closed_tabs.empty()) return;
  const std::size_t at = index.value_or(st.closed_tabs.size() - 1);
  if (at >= st.closed_tabs.size()) return;
  const ClosedTab entry = st.closed_tabs[at];
  st.closed_tabs.erase(st.closed_tabs.begin() + static_cast<std::ptrdiff_t>(at));
  // Read before the tab is made: the new tab is expected to take this id, and it is found by it
  // afterwards to get its search page and group.
  const std::uint64_t next = st.next_tab_id;
  if (!entry.search_query) {
    std::optional<std::string> address;
    if (!entry.url.empty()) address = entry.url;
    (void)new_tab_full(t, address, true, false, false, entry.is_private);
  } else {
    (void)new_tab_full(t, std::nullopt, true, false, false, entry.is_private);
    if (auto opened = index_of(st, next)) t.host.show_search_page(*opened, *entry.search_query);
  }
  if (Tab* tab = find_tab(st, next)) tab->group = entry.group;
}

void close_all_webviews(Tabs& t) {
  t.host.save_session();
  for (Tab& tab : t.state.list)
    if (tab.webview) retire_webview(t, std::move(tab.webview));
  if (platform::WebView* chrome = t.host.chrome_view())
    chrome->run_script(kBlurScript, platform::ScriptWorld::isolated);
}

}  // namespace lumra::app::tabs
