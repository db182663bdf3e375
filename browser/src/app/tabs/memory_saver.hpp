#pragma once

// Which tabs the Memory Saver unloads first, and its freeze request.

#include <cstddef>
#include <vector>

#include "app/tabs/tab_record.hpp"
#include "app/tabs/tabs_host.hpp"
#include "base/clock.hpp"

namespace lumra::app::tabs {

// Renderer megabytes weigh half: 100 MB count as much as 50 idle minutes.
// A tab activated "in the future" of the clock counts as not idle.
[[nodiscard]] double tab_unload_score(const Tab& tab, base::MonotonicTime now);

// Highest score first; equal scores keep their order in `indices` (all
// valid indices of `list`).
void sort_tabs_by_unload_score(const std::vector<Tab>& list, std::vector<std::size_t>& indices,
                               base::MonotonicTime now);

// Asks the engine to suspend a background tab's web view; true when the
// request is on its way (the tab is then `freeze_pending`). An engine that
// cannot suspend a single view leaves "заморозка недоступна: <reason>" in
// the tab's `freeze_note`: the tab stays awake and is left to the timed
// discard.
[[nodiscard]] bool freeze_tab(Tabs& t, std::size_t index);

}  // namespace lumra::app::tabs
