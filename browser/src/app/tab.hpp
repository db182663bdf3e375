#pragma once

// One open tab as the core keeps it: the tabs module's record.

#include "app/tabs/tab_record.hpp"

#include <cstddef>

namespace lumra::app {

// At most this many addresses in a tab's or pane's back/forward list.
inline constexpr std::size_t kNavLimit = 50;

using Tab = tabs::Tab;
using RightPane = tabs::RightPane;

}  // namespace lumra::app
