#pragma once

// Look-ups over the tab list that every tab operation shares.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// Index of the first tab with this id.
[[nodiscard]] std::optional<std::size_t> index_of(const TabsState& state, std::uint64_t id);
[[nodiscard]] Tab* find_tab(TabsState& state, std::uint64_t id);
[[nodiscard]] bool has_active(const TabsState& state);
[[nodiscard]] Tab* active_tab(TabsState& state);

// The active tab's right pane has the keyboard: it exists and
// `pane_focused` is set. The one flag every reader of "which side" asks.
[[nodiscard]] bool pane_selected(const TabsState& state);

// The web view page commands act on: the active tab's right pane when it
// has the focus, else the active tab's own; none while it sleeps.
[[nodiscard]] platform::WebView* focused_webview(TabsState& state);

// Where a new or restored tab goes: after the last pinned tab for a pinned
// one (0 when none is pinned), else the end.
[[nodiscard]] std::size_t insertion_position(const TabsState& state, bool pinned);

// Keeps `active` on the same tab across a change of the list.
class ActiveKeeper {
 public:
  explicit ActiveKeeper(const TabsState& state);
  // Sets `active` to the remembered tab's new index; false when it is gone.
  bool restore(TabsState& state) const;
  [[nodiscard]] std::optional<std::uint64_t> id() const { return id_; }

 private:
  std::optional<std::uint64_t> id_;
};

// "splitSwap" without a tab id: swaps the active tab's split sides.
void refresh_after_tab_change(Tabs& t);

}  // namespace lumra::app::tabs
