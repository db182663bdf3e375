/*
 * Keeps the store's list of workspaces and the open tabs in step. Creating or saving a workspace
 * copies a snapshot of the tabs into the store, while opening one replaces the live tabs with a
 * stored set. The id in workspace_active ties the two together, so a switch saves the session
 * before that id changes and again after the new tabs are in place. Changes reach the disk through
 * save_store or the session save, and the UI through the host's push.
 */
#include "app/workspaces/workspaces.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "app/session/session.hpp"
#include "app/tabs/fullscreen.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/retire.hpp"
#include "app/workspaces/names.hpp"

namespace lumra::app::workspaces {
namespace {

// The order is the cycle that next_workspace_icon walks, and the list is also the set of icons
// create_workspace accepts.
constexpr std::array<std::string_view, 6> kIcons = {"star", "work", "study", "game", "home", "globe"};

bool is_icon(std::string_view icon) { return std::ranges::find(kIcons, icon) != kIcons.end(); }

// The pointer leads into the vector, so adding or erasing a workspace may invalidate it. Null for
// an unknown id.
storage::Workspace* find_space(storage::Store& store, std::uint64_t id) {
  auto it = std::ranges::find_if(store.workspaces, [&](const storage::Workspace& w) { return w.id == id; });
  return it == store.workspaces.end() ? nullptr : &*it;
}

// One above the highest id in use: 1, 2 and 5 give 6, an empty list gives 1. Deleting the highest
// workspace frees its id for the next one.
std::uint64_t next_id(const storage::Store& store) {
  std::uint64_t top = 0;
  for (const auto& w : store.workspaces) top = std::max(top, w.id);
  return top + 1;
}

void report(SpaceContext& ctx, std::string text) {
  ctx.tabs.host.status_text() = std::move(text);
  ctx.tabs.host.push();
}

}  // namespace

std::string next_workspace_icon(std::string_view icon) {
  auto it = std::ranges::find(kIcons, icon);
  // An unknown icon counts as the first one, "star", so its successor is "work". From "globe" the
  // step wraps round to "star".
  if (it == kIcons.end()) return "work";
  ++it;
  return std::string(it == kIcons.end() ? kIcons.front() : *it);
}

void create_workspace(SpaceContext& ctx, std::string_view name, std::string_view icon) {
  const std::optional<std::string> clean = clean_name(name);
  if (!clean) return report(ctx, "Дай пространству название.");
  // The open tabs stay as they are: the new workspace takes a copy of them and becomes the open
  // one.
  session::Snapshot snap = session::snapshot_tabs(ctx.tabs.state);
  storage::Workspace space{.id = next_id(ctx.store),
                           .name = *clean,
                           .icon = is_icon(icon) ? std::string(icon) : std::string("star"),
                           .tabs = std::move(snap.tabs),
                           .active = snap.active};
  ctx.store.workspace_active = space.id;
  ctx.store.workspaces.push_back(std::move(space));
  ctx.save_store();
  report(ctx, std::string("Пространство «") + *clean + "» создано из текущих вкладок.");
}

void close_all_tabs_silently(tabs::Tabs& t) {
  tabs::TabsState& st = t.state;
  // Taken out first: the records other features drop may lead back here.
  std::vector<tabs::Tab> closing = std::exchange(st.list, {});
  st.active = 0;
  for (tabs::Tab& tab : closing) {
    t.host.tab_closing(tab.id);
    tabs::end_page_fullscreen_of(t, tab.id, false);
    tabs::retire_webview(t, std::move(tab.webview));
    if (tab.right_pane) tabs::retire_webview(t, std::move(tab.right_pane->webview));
  }
  // Emptied after the loop, so that an entry added while the tabs are being closed would go too.
  st.closed_tabs.clear();
  st.pane_focused = false;
}

void open_workspace(SpaceContext& ctx, std::uint64_t id) {
  // With no workspace open the optional is empty and equals no id, so the switch goes ahead.
  if (ctx.store.workspace_active == id) return report(ctx, "Это пространство уже открыто.");
  // Must run while the old id is still active: this save puts the latest tabs into the workspace
  // being left.
  ctx.tabs.host.save_session();
  const storage::Workspace* space = find_space(ctx.store, id);
  if (space == nullptr) return;
  // Copied out of the store, so the steps below do not depend on the pointer staying valid or on
  // the stored tabs staying unchanged while tabs close and open.
  const std::string name = space->name;
  const std::vector<storage::SessionTab> entries = space->tabs;
  const std::uint64_t active = space->active;
  close_all_tabs_silently(ctx.tabs);
  ctx.store.workspace_active = id;
  // The old tabs are gone by now, so when the restore reports false a new tab is opened in their
  // place.
  if (!session::restore_tabs(ctx.tabs, entries, active)) {
    (void)tabs::new_tab_full(ctx.tabs, std::nullopt, true, false, false, false);
  }
  // The session file holds the new workspace's tabs from the switch on: the
  // store names it open now, and a start must not pair it with the old tabs.
  // The session save writes the store with it.
  ctx.tabs.host.save_session();
  ctx.tabs.host.status_text() = std::string("Открыто пространство «") + name + "».";
  ctx.tabs.host.open_panel().reset();
  tabs::relayout(ctx.tabs);
  ctx.tabs.host.push();
}

void save_workspace(SpaceContext& ctx) {
  if (!ctx.store.workspace_active) return report(ctx, "Сначала открой рабочее пространство.");
  // An active id without a matching workspace changes no tabs and sets no text, but the store is
  // still written and the UI pushed.
  if (storage::Workspace* space = find_space(ctx.store, *ctx.store.workspace_active)) {
    session::Snapshot snap = session::snapshot_tabs(ctx.tabs.state);
    space->tabs = std::move(snap.tabs);
    space->active = snap.active;
    ctx.tabs.host.status_text() = std::string("Пространство «") + space->name + "» сохранено.";
  }
  ctx.save_store();
  ctx.tabs.host.push();
}

void rename_workspace(SpaceContext& ctx, std::uint64_t id, std::string_view name) {
  const std::optional<std::string> clean = clean_name(name);
  if (!clean) return;
  if (storage::Workspace* space = find_space(ctx.store, id)) space->name = *clean;
  ctx.save_store();
  ctx.tabs.host.push();
}

void delete_workspace(SpaceContext& ctx, std::uint64_t id) {
  std::erase_if(ctx.store.workspaces, [&](const storage::Workspace& w) { return w.id == id; });
  // Otherwise the store would name a workspace that is gone, and save_workspace would find nothing
  // under that id.
  if (ctx.store.workspace_active == id) ctx.store.workspace_active.reset();
  ctx.save_store();
  report(ctx, "Рабочее пространство удалено. Вкладки остались открытыми.");
}

void set_workspace_icon(SpaceContext& ctx, std::uint64_t id) {
  if (storage::Workspace* space = find_space(ctx.store, id)) space->icon = next_workspace_icon(space->icon);
  ctx.save_store();
  ctx.tabs.host.push();
}

}  // namespace lumra::app::workspaces
