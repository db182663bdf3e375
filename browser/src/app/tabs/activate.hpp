#pragma once

// Making one tab the visible one; focusing and reloading the page that page
// commands act on; waking a sleeping tab in place.

#include <cstddef>
#include <cstdint>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

void activate_tab(Tabs& t, std::size_t index);
void focus_page(Tabs& t);
void reload_tab_at(Tabs& t, std::uint64_t id);
// Does not push; its callers do.
void reload_active(Tabs& t);

// Gives a sleeping tab a new web view on its current address. Does not
// relayout, push or save.
void wake_tab(Tabs& t, std::size_t index);

// Undoes a freeze (or a pending one) of the tab at `index`.
void resume_tab(TabsState& state, std::size_t index);

// A suspension's result: taken only while the tab still waits for it, so a
// late answer never marks a tab that was activated, woken or discarded since.
void apply_freeze_result(Tabs& t, std::uint64_t id, bool ok);

}  // namespace lumra::app::tabs
