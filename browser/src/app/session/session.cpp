/*
 * Turns the open tabs into storable session entries and back into sleeping tabs. Saving takes one
 * snapshot and writes it to the session file, then to the open workspace unless that one is held,
 * then to the store. Restoring makes a tab record of each entry that has an address, places it by
 * its pinned flag, and lets restore_tabs activate one tab of the whole list. entry_of and
 * sleeping_tab are the two halves of one field mapping, so a field added to only one of them is
 * lost over a restart.
 */
#include "app/session/session.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/tabs/activate.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/log.hpp"
#include "storage/session_file.hpp"

namespace lumra::app::session {
namespace {

storage::SessionTab entry_of(const tabs::Tab& tab) {
  storage::SessionTab s;
  s.url = tab.url;
  s.title = tab.title;
  s.pinned = tab.pinned;
  s.group = tab.group;
  s.scroll_x = tab.scroll_x;
  s.scroll_y = tab.scroll_y;
  s.nav_history = tab.nav_history;
  s.nav_pos = tab.nav_pos;
  s.favicon = tab.favicon;
  if (tab.session_stand_in && tab.url.starts_with("lumra://userscript")) {
    // An install page lives in this run only; the tab comes back as the
    // page the install flow named for it, with that page's own title, and
    // nothing of the install page (its scroll, its icon) carries over.
    s.url = tab.session_stand_in->url;
    s.title = tab.session_stand_in->title;
    s.scroll_x = 0;
    s.scroll_y = 0;
    s.favicon.clear();
  }
  if (tab.right_pane) {
    s.split_url = tab.right_pane->url;
    s.split_title = tab.right_pane->title;
  }
  s.split_flipped = tab.split_flipped;
  s.split_ratio = tab.split_ratio;
  return s;
}

tabs::Tab sleeping_tab(tabs::TabsState& state, storage::SessionTab& s) {
  tabs::Tab tab;
  // The id comes from the state's own counter, not from the entry.
  tab.id = state.next_tab_id++;
  tab.url = std::move(s.url);
  tab.title = s.title.empty() ? std::string(tabs::kNewTabTitle) : std::move(s.title);
  tab.favicon = std::move(s.favicon);
  tab.group = std::move(s.group);
  tab.nav_history = std::move(s.nav_history);
  tab.nav_pos = s.nav_pos;
  tab.scroll_x = s.scroll_x;
  tab.scroll_y = s.scroll_y;
  tab.pinned = s.pinned;
  tab.split_flipped = s.split_flipped;
  // Read from tab.url, because s.url was moved out above.
  tab.internal = tab.url.starts_with("lumra://");
  // The page scrolls back after its first load.
  if (s.scroll_x > 0 || s.scroll_y > 0) tab.pending_scroll = std::pair(s.scroll_x, s.scroll_y);
  tab.split_ratio = clamp_split_ratio(s.split_ratio);
  if (!s.split_url.empty()) {
    tabs::RightPane pane;
    // The title is settled before split_url is moved out, since an untitled pane takes its address
    // as the title.
    pane.title = s.split_title.empty() ? s.split_url : std::move(s.split_title);
    pane.url = std::move(s.split_url);
    tab.right_pane = std::move(pane);
  }
  return tab;
}

}  // namespace

Snapshot snapshot_tabs(const tabs::TabsState& state) {
  Snapshot snap;
  const std::optional<std::uint64_t> active_id =
      tabs::has_active(state) ? std::optional(state.list[state.active].id) : std::nullopt;
  for (const tabs::Tab& tab : state.list) {
    if (tab.is_private || tab.search_query || tab.url.empty()) continue;
    // The size before the push is the index this entry is about to get: with a private tab, A and
    // B open and B active, it is 1, not 2.
    if (active_id && tab.id == *active_id) snap.active = snap.tabs.size();
    snap.tabs.push_back(entry_of(tab));
  }
  return snap;
}

void save_session(const tabs::TabsState& state, SessionPlace& place) {
  Snapshot snap = snapshot_tabs(state);
  // A failure is logged by the writer; the store still takes the snapshot.
  (void)storage::save_session_file_in(place.profile_dir, place.profile_id, snap.tabs, snap.active);
  storage::Store& store = place.store;
  if (store.workspace_active && store.workspace_active != place.held_workspace) {
    auto& spaces = store.workspaces;
    auto it = std::find_if(spaces.begin(), spaces.end(),
                           [&](const storage::Workspace& w) { return w.id == *store.workspace_active; });
    if (it != spaces.end()) {
      // Copied, not moved: the same snapshot still has to go into the store's session below.
      it->tabs = snap.tabs;
      it->active = snap.active;
    }
  }
  // With restoring off the stored session is emptied, so a list saved earlier does not linger in
  // the store.
  store.session = store.settings.restore_session ? std::move(snap.tabs) : std::vector<storage::SessionTab>{};
  store.session_active = snap.active;
  if (place.save_store) place.save_store(store);
}

double clamp_split_ratio(double ratio) {
  // std::clamp would hand a NaN back, as both of its comparisons are false for it.
  if (std::isnan(ratio)) return kSplitRatioMin;
  return std::clamp(ratio, kSplitRatioMin, kSplitRatioMax);
}

std::size_t add_sleeping_tabs(tabs::Tabs& t, std::vector<storage::SessionTab> entries) {
  auto& list = t.state.list;
  std::size_t added = 0;
  for (storage::SessionTab& entry : entries) {
    if (entry.url.empty()) continue;
    // Asked again for every entry, because each tab added can shift the place of the next.
    const std::size_t position = tabs::insertion_position(t.state, entry.pinned);
    // A tab inserted before the active one moves it on by one.
    if (tabs::has_active(t.state) && position <= t.state.active) ++t.state.active;
    tabs::Tab tab = sleeping_tab(t.state, entry);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(tab));
    ++added;
  }
  return added;
}

bool restore_tabs(tabs::Tabs& t, std::vector<storage::SessionTab> entries, std::uint64_t active) {
  auto& list = t.state.list;
  (void)add_sleeping_tabs(t, std::move(entries));
  // Tabs that were open before count too, so this can succeed when no entry was added.
  if (list.empty()) return false;
  // An index past the end picks the last tab: 7 over three tabs gives 2. The list is not empty
  // here, so size() - 1 cannot wrap.
  const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(active, list.size() - 1));
  tabs::activate_tab(t, index);
  return true;
}

bool restore_session_at_start(tabs::Tabs& t, const storage::Store& store) {
  if (!store.settings.restore_session || store.session.empty()) return false;
  return restore_tabs(t, store.session, store.session_active);
}

}  // namespace lumra::app::session
