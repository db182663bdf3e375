/*
 * Saves the open tabs under a name, reopens them later, and renames or deletes the saved sets in
 * the store. Each change is written out through the context's save_store before the outcome goes
 * to the status line and the UI is pushed. Opening works through the tab functions instead and
 * recognises its own new tabs by their ids. Names are matched with same_set_name throughout, so
 * lookup, replacement and the duplicate check agree.
 */
#include "app/tab_sets/tab_sets.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "app/session/session.hpp"
#include "app/tabs/activate.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/workspaces/names.hpp"

namespace lumra::app::tab_sets {
namespace {

using workspaces::same_set_name;

// The result points into saved_sets itself: writes through it change the store, and adding or
// removing sets can invalidate it.
storage::SavedSet* find_set(storage::Store& store, std::string_view name) {
  auto it = std::ranges::find_if(store.saved_sets, [&](const storage::SavedSet& s) { return same_set_name(s.name, name); });
  return it == store.saved_sets.end() ? nullptr : &*it;
}

void report(SetContext& ctx, std::string text) {
  ctx.tabs.host.status_text() = std::move(text);
  ctx.tabs.host.push();
}

}  // namespace

void save_tab_set(SetContext& ctx, std::string_view name) {
  const std::optional<std::string> clean = workspaces::clean_name(name);
  if (!clean) return report(ctx, "Дай набору название.");
  session::Snapshot snap = session::snapshot_tabs(ctx.tabs.state);
  if (snap.tabs.empty()) return report(ctx, "Нет вкладок, которые можно сохранить.");
  // Counted before the tabs are moved into the set below, since the message needs the number
  // afterwards.
  const std::size_t count = snap.tabs.size();
  storage::SavedSet saved{.name = *clean, .tabs = std::move(snap.tabs), .created = ctx.tabs.host.clock().unix_seconds()};
  // Saving under a known name replaces that set where it stands, including the spelling of its
  // name and its creation time.
  if (storage::SavedSet* same = find_set(ctx.store, *clean)) {
    *same = std::move(saved);
  } else {
    ctx.store.saved_sets.push_back(std::move(saved));
  }
  ctx.save_store();
  ctx.tabs.host.status_text() = std::string("Набор «") + *clean + "» сохранён: " + std::to_string(count) + " вкладок.";
  ctx.tabs.host.open_panel() = "sets";
  tabs::relayout(ctx.tabs);
  ctx.tabs.host.push();
}

void open_saved_set(SetContext& ctx, std::string_view name) {
  const storage::SavedSet* found = find_set(ctx.store, name);
  if (found == nullptr) return;
  // Copied: opening tabs may save the store, which must not pull the set away.
  const storage::SavedSet set = *found;
  tabs::TabsState& st = ctx.tabs.state;
  // Marks the boundary between old and new tabs: an id at or above this one is taken as opened by
  // this call.
  const std::uint64_t first_id = st.next_tab_id;
  for (const storage::SessionTab& entry : set.tabs) {
    // Read before opening, because the result of new_tab_full is dropped; if no tab has this id
    // afterwards, the label and title are skipped.
    const std::uint64_t id = st.next_tab_id;
    (void)tabs::new_tab_full(ctx.tabs, entry.url, false, false, entry.pinned, false);
    if (tabs::Tab* tab = tabs::find_tab(st, id)) {
      tab->group = entry.group;
      if (!entry.title.empty()) tab->title = entry.title;
    }
  }
  // Searches in list order, so the leftmost new tab is activated, whichever entry of the set it
  // came from.
  auto first = std::ranges::find_if(st.list, [&](const tabs::Tab& t) { return t.id >= first_id; });
  if (first != st.list.end()) tabs::activate_tab(ctx.tabs, static_cast<std::size_t>(first - st.list.begin()));
  report(ctx, std::string("Набор «") + set.name + "» открыт: " + std::to_string(set.tabs.size()) + " вкладок.");
}

void delete_tab_set(SetContext& ctx, std::string_view name) {
  std::erase_if(ctx.store.saved_sets, [&](const storage::SavedSet& s) { return same_set_name(s.name, name); });
  ctx.save_store();
  report(ctx, "Набор вкладок удалён.");
}

void rename_tab_set(SetContext& ctx, std::string_view old_name, std::string_view name) {
  const std::optional<std::string> clean = workspaces::clean_name(name);
  if (!clean) return;
  // The set being renamed is left out of the check, so changing only the case, such as "work" to
  // "Work", is allowed.
  const bool taken = std::ranges::any_of(ctx.store.saved_sets, [&](const storage::SavedSet& s) {
    return !same_set_name(s.name, old_name) && same_set_name(s.name, *clean);
  });
  if (taken) return report(ctx, std::string("Набор «") + *clean + "» уже есть.");
  if (storage::SavedSet* set = find_set(ctx.store, old_name)) set->name = *clean;
  ctx.save_store();
  report(ctx, std::string("Набор переименован в «") + *clean + "».");
}

}  // namespace lumra::app::tab_sets
