#pragma once

// Page fullscreen (a page put one of its elements into fullscreen) and the
// window's own fullscreen. The tab whose page holds element fullscreen is
// kept once, in the layout (`page_fullscreen_tab`); the layout hides the bars
// for it. Leaving page fullscreen undoes only what entering it changed: a
// window fullscreen the user chose stays.

#include <cstdint>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// The page of the active tab reported its element fullscreen on or off.
void page_fullscreen_changed(Tabs& t, bool on);

// The window goes fullscreen for the page, unless it already is (then only
// the layout reacts).
void enter_page_fullscreen(Tabs& t);
// Undoes enter_page_fullscreen: the window's mode and maximised state as
// they were before.
void leave_page_fullscreen(Tabs& t);

// The tab `id` stops holding page fullscreen (it is left or closed); with
// `ask_page` its page is asked to exit its element fullscreen too.
void end_page_fullscreen_of(Tabs& t, std::uint64_t id, bool ask_page);

// F11, "windowFull" and Escape in window fullscreen: leaves page fullscreen
// when a page holds it, else switches the window's fullscreen; relayout and
// push.
void toggle_fullscreen(Tabs& t);

}  // namespace lumra::app::tabs
