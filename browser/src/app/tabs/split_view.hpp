#pragma once

// Split view: a tab's second page in a right pane beside its own, with a
// movable divider and swappable sides. The pane belongs to its tab; only the
// active tab's pane is on screen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

inline constexpr const char* kSplitSearchRefused = "Разделить можно обычную вкладку, не поиск.";
inline constexpr const char* kPaneLoadingTitle = "Загрузка…";

// Opens the active tab's pane on `address` (the new-tab page when none or
// blank), or, when it has one, loads `address` there or only gives the pane
// the focus. The built-in search page is not split.
void open_split_view(Tabs& t, const std::optional<std::string>& address, const std::optional<std::string>& title);

// Loads `address` into the active tab's pane; nothing without a pane.
void navigate_right_pane(Tabs& t, const std::string& address, const std::optional<std::string>& title);

// Gives the pane of the tab at `index` a web view when it has none, on the
// route its tab would take now. Does not relayout.
void create_right_pane(Tabs& t, std::size_t index);

void flip_split(Tabs& t, std::uint64_t id);

// The divider of the active tab's split, clamped to [0.05, 0.95]; saved and
// pushed only with `commit` (the end of a drag).
void set_split_ratio(Tabs& t, double ratio, bool commit);

void close_split(Tabs& t, std::uint64_t id);

// The network route changed: every live tab and pane view not on the music
// proxy gets a fresh view on the route in force, so none keeps a route that
// bypasses the private network or points at a bridge that is gone.
void follow_route_change(Tabs& t);

}  // namespace lumra::app::tabs
