/*
 * Reorders tabs and manages tab groups. A group has no record of its own: it is the set of tabs
 * carrying the same label, plus an optional entry in the collapsed set. Names are normalised on
 * entry, then tabs are changed, and the status text and push come last so that the page sees the
 * finished state. Moves share one closing step that lays out, pushes and saves, while group
 * changes save through relabel or directly.
 */
#include "app/tab_order/tab_order.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/text.hpp"

namespace lumra::app::tab_order {
namespace {

std::string quoted(std::string_view name) { return "«" + std::string(name) + "»"; }

// Pushes at once, so callers must finish their state changes before calling it.
void set_status(tabs::Tabs& t, std::string text) {
  t.host.status_text() = std::move(text);
  t.host.push();
}

// Relabels every tab of the group; returns how many there were.
std::size_t relabel(tabs::Tabs& t, std::string_view name, std::string_view label) {
  // `name` must not view a tab's own group, because the loop overwrites that text while still
  // comparing against it. The callers here pass their own normalised copy. With no match nothing
  // changed, so no save is made.
  std::size_t count = 0;
  for (tabs::Tab& tab : t.state.list) {
    if (!in_group(tab, name)) continue;
    tab.group = std::string(label);
    ++count;
  }
  if (count > 0) t.host.save_session();
  return count;
}

void after_reorder(tabs::Tabs& t) {
  tabs::relayout(t);
  t.host.push();
  t.host.save_session();
}

}  // namespace

// Trimming comes first, so leading blanks do not use up the length limit.
std::string normalize_group_name(std::string_view name) {
  return std::string(base::utf8_prefix(base::trim(name), kGroupNameMax));
}

// Only ASCII case is ignored: "Work" and "work" are one group, but "Дом" and "дом" are two.
bool in_group(const tabs::Tab& tab, std::string_view name) { return base::equals_ignore_ascii_case(tab.group, name); }

// Flips the pin and moves the tab to its new zone; an unknown id does nothing.
void toggle_pin_tab(tabs::Tabs& t, std::uint64_t id) {
  const auto index = tabs::index_of(t.state, id);
  if (!index) return;
  // The active tab is stored as an index, which the erase and insert below can shift. The keeper
  // therefore has to be made before the list changes and asked to restore after the tab is back.
  const tabs::ActiveKeeper keeper(t.state);
  auto& list = t.state.list;
  tabs::Tab tab = std::move(list[*index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
  // The flag is flipped while the tab is out of the list, so the position is worked out from the
  // others. With A and B pinned in A B C D, pinning D gives A B D C; unpinning A instead gives B C
  // D A.
  tab.pinned = !tab.pinned;
  // Unpinned: the very end; pinned: right behind the last pinned tab.
  const std::size_t position = tab.pinned ? tabs::insertion_position(t.state, true) : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(tab));
  if (!keeper.restore(t.state)) t.state.active = 0;
  after_reorder(t);
}

// `index` is the tab's place in the finished list. In A B C D, moving A to 2 gives B C A D, and an
// index of 99 is cut to 3, the end.
void move_tab(tabs::Tabs& t, std::uint64_t id, std::size_t index) {
  const auto from = tabs::index_of(t.state, id);
  auto& list = t.state.list;
  if (!from || list.size() < 2) return;
  const std::size_t to = std::min(index, list.size() - 1);
  // A drop on the same place ends here, without a layout, push or save.
  if (to == *from) return;
  const tabs::ActiveKeeper keeper(t.state);
  tabs::Tab tab = std::move(list[*from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(tab));
  (void)keeper.restore(t.state);
  after_reorder(t);
}

// An empty or blank name removes the label, and the status text says which of the two happened.
void set_tab_group(tabs::Tabs& t, std::uint64_t id, std::string_view name) {
  const std::string group = normalize_group_name(name);
  tabs::Tab* tab = tabs::find_tab(t.state, id);
  if (!tab) return;
  tab->group = group;
  t.host.save_session();
  set_status(t, group.empty() ? "Метка группы снята." : "Вкладка в группе " + quoted(group) + ".");
}

// Activates the group's first tab in list order. The status line is touched only when no tab
// carries the label.
void focus_group(tabs::Tabs& t, std::string_view name) {
  const std::string group = normalize_group_name(name);
  const auto& list = t.state.list;
  const auto it = std::find_if(list.begin(), list.end(), [&](const tabs::Tab& tab) { return in_group(tab, group); });
  if (it != list.end()) {
    tabs::activate_tab(t, static_cast<std::size_t>(it - list.begin()));
    return;
  }
  set_status(t, "В группе " + quoted(group) + " нет вкладок.");
}

void toggle_group_collapse(tabs::Tabs& t, std::string_view name) {
  const std::string group = normalize_group_name(name);
  if (group.empty()) return;
  auto& collapsed = t.state.collapsed_groups;
  // erase returns how many entries it removed, so one call both tests for the mark and clears it;
  // 0 means the group was expanded and is now to be collapsed.
  if (collapsed.erase(group) > 0) {
    set_status(t, "Группа " + quoted(group) + " развёрнута.");
    return;
  }
  collapsed.insert(group);
  set_status(t, "Группа " + quoted(group) + " свёрнута.");
}

// Renaming to a label already in use merges the two groups, since the label is all that ties tabs
// together. The reported count covers only the tabs relabelled now.
void rename_group(tabs::Tabs& t, std::string_view old_name, std::string_view new_name) {
  const std::string from = normalize_group_name(old_name);
  const std::string to = normalize_group_name(new_name);
  if (from.empty()) return;
  if (to.empty()) {
    // A blank new name counts as removing the labels; clear_group_labels then sets its own status
    // text.
    clear_group_labels(t, from);
    return;
  }
  const std::size_t count = relabel(t, from, to);
  set_status(t, "Группа " + quoted(from) + " переименована в " + quoted(to) + ": " + std::to_string(count) +
                    " вкладок.");
}

// Takes the label off every tab but leaves any collapsed mark in place, unlike ungroup_tabs.
void clear_group_labels(tabs::Tabs& t, std::string_view name) {
  const std::string group = normalize_group_name(name);
  if (group.empty()) return;
  const std::size_t count = relabel(t, group, "");
  set_status(t, "С группы " + quoted(group) + " снято меток: " + std::to_string(count) + ".");
}

void ungroup_tabs(tabs::Tabs& t, std::string_view name) {
  const std::string group = normalize_group_name(name);
  if (group.empty()) return;
  // The collapsed mark goes before relabelling so a save sees it gone.
  t.state.collapsed_groups.erase(group);
  const std::size_t count = relabel(t, group, "");
  set_status(t, "Из группы " + quoted(group) + " снята метка: " + std::to_string(count) + " вкладок.");
}

// The ids are gathered before the first close, because closing changes the list being walked; ids
// stay usable where indexes and references would not. The count in the status is the number of
// tabs found in the group.
void close_group(tabs::Tabs& t, std::string_view name) {
  const std::string group = normalize_group_name(name);
  if (group.empty()) return;
  std::vector<std::uint64_t> ids;
  for (const tabs::Tab& tab : t.state.list)
    if (in_group(tab, group)) ids.push_back(tab.id);
  for (std::uint64_t id : ids) tabs::close_tab(t, id);
  t.state.collapsed_groups.erase(group);
  set_status(t, "Группа " + quoted(group) + " закрыта: " + std::to_string(ids.size()) + " вкладок.");
}

}  // namespace lumra::app::tab_order
