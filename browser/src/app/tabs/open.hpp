#pragma once

// Opening tabs: the one road by which a tab with a page comes into being.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/events/app_event.hpp"
#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// Opens `address` (none: the new-tab page) in a new tab. A background tab
// of an ordinary site sleeps when lazy tabs are on. Returns the new tab's
// index, none when its web view could not be made.
std::optional<std::size_t> new_tab_full(Tabs& t, std::optional<std::string> address, bool activate,
                                        bool via_music_proxy, bool pinned, bool is_private);

void duplicate_tab(Tabs& t, std::uint64_t id);
void new_tab_in_group(Tabs& t, const std::string& name);

// A page asked for a new window: opened as a tab only for http and https
// addresses, private when the opener was.
void open_popup(Tabs& t, const OpenPopup& event);

}  // namespace lumra::app::tabs
