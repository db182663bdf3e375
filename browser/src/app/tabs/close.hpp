#pragma once

// Closing and reopening tabs; closing every web view at exit.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

void close_tab(Tabs& t, std::uint64_t id);
void close_other_tabs(Tabs& t, std::uint64_t id);
void close_tabs_right(Tabs& t, std::uint64_t id);
// Without an index the newest entry.
void reopen_closed_tab(Tabs& t, std::optional<std::size_t> index);
// Saves the session, then retires every tab's web view (the records stay,
// asleep; right panes keep theirs) and blurs the UI page.
void close_all_webviews(Tabs& t);

}  // namespace lumra::app::tabs
