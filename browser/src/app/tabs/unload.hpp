#pragma once

// Why a tab stays awake, whether it may be unloaded now, unloading one tab
// (its web view is retired, the record stays and wakes on activation) and
// unloading every idle tab at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// The host, or a host below an entry ("a.example.com" below "example.com"),
// in any ASCII case and with or without trailing dots. An empty host matches
// nothing.
[[nodiscard]] bool host_in_domain_list(const std::vector<std::string>& list, std::string_view host);

// The first reason that keeps the tab awake, as the user reads it; empty
// when nothing does. The order of the checks decides which one is shown.
[[nodiscard]] std::string keep_awake_reason(Tabs& t, std::size_t index);

// A live, awake-for-no-reason tab that is frozen or was probed less than
// 120 s ago.
[[nodiscard]] bool is_discardable(Tabs& t, std::size_t index);

// Takes the tab's web view (and its pane's) away; false, changing nothing,
// for the active tab, a tab without a web view, or an unfrozen tab with a
// keep-awake reason. Neither saves nor pushes.
[[nodiscard]] bool discard_tab(Tabs& t, std::size_t index);

// Unloads every discardable tab idle for `idle_minutes` (at least one),
// with the status text and a push; the freed memory is reported later.
void unload_inactive_tabs(Tabs& t);

}  // namespace lumra::app::tabs
