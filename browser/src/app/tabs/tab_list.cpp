/*
 * Finds tabs by id or through the `active` index, and gives null or an empty result when there is
 * none. An id stays good across changes of the list, while an index or Tab pointer must be looked
 * up again. `active` may lie past the end, so has_active comes before any indexing with it.
 */
#include "app/tabs/tab_list.hpp"

#include "app/tabs/layout.hpp"

namespace lumra::app::tabs {

std::optional<std::size_t> index_of(const TabsState& state, std::uint64_t id) {
  for (std::size_t i = 0; i < state.list.size(); ++i)
    if (state.list[i].id == id) return i;
  return std::nullopt;
}

Tab* find_tab(TabsState& state, std::uint64_t id) {
  auto index = index_of(state, id);
  return index ? &state.list[*index] : nullptr;
}

bool has_active(const TabsState& state) { return state.active < state.list.size(); }

Tab* active_tab(TabsState& state) { return has_active(state) ? &state.list[state.active] : nullptr; }

bool pane_selected(const TabsState& state) {
  return state.pane_focused && has_active(state) && state.list[state.active].right_pane.has_value();
}

platform::WebView* focused_webview(TabsState& state) {
  Tab* tab = active_tab(state);
  if (tab == nullptr) return nullptr;
  // A focused pane without a view gives null, not the tab's own page.
  if (state.pane_focused) return tab->right_pane ? tab->right_pane->webview.get() : nullptr;
  return tab->webview.get();
}

std::size_t insertion_position(const TabsState& state, bool pinned) {
  if (!pinned) return state.list.size();
  // With tabs 0 and 1 of five pinned, this returns 2.
  for (std::size_t i = state.list.size(); i > 0; --i)
    if (state.list[i - 1].pinned) return i;
  return 0;
}

ActiveKeeper::ActiveKeeper(const TabsState& state) {
  if (has_active(state)) id_ = state.list[state.active].id;
}

// On false `active` is left unchanged, so the caller must pick a tab.
bool ActiveKeeper::restore(TabsState& state) const {
  if (!id_) return false;
  auto index = index_of(state, *id_);
  if (!index) return false;
  state.active = *index;
  return true;
}

void refresh_after_tab_change(Tabs& t) {
  Tab* tab = active_tab(t.state);
  if (tab == nullptr || !tab->right_pane) return;
  tab->split_flipped = !tab->split_flipped;
  relayout(t);
  t.host.push();
  t.host.save_session();
}

}  // namespace lumra::app::tabs
