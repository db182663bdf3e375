#pragma once

// Reordering and pinning tabs, and the group labels they carry. A group is
// only the set of tabs whose label matches (ASCII case ignored); there is no
// group record. Every operation pushes; those that change tabs save the
// session.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tab_order {

inline constexpr std::size_t kGroupNameMax = 24;

// Trimmed of Unicode white space and cut to 24 characters.
[[nodiscard]] std::string normalize_group_name(std::string_view name);
// A tab's label names the group when equal ignoring ASCII case.
[[nodiscard]] bool in_group(const tabs::Tab& tab, std::string_view name);

void toggle_pin_tab(tabs::Tabs& t, std::uint64_t id);
void move_tab(tabs::Tabs& t, std::uint64_t id, std::size_t index);
void set_tab_group(tabs::Tabs& t, std::uint64_t id, std::string_view name);
void focus_group(tabs::Tabs& t, std::string_view name);
void toggle_group_collapse(tabs::Tabs& t, std::string_view name);
void rename_group(tabs::Tabs& t, std::string_view old_name, std::string_view new_name);
void clear_group_labels(tabs::Tabs& t, std::string_view name);
void ungroup_tabs(tabs::Tabs& t, std::string_view name);
void close_group(tabs::Tabs& t, std::string_view name);

}  // namespace lumra::app::tab_order
