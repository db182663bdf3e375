#pragma once

// Workspaces: each a named set of tabs with an icon. At most one is open;
// its tabs are the open tabs, and every session save writes them into it.
// Switching replaces all open tabs with the other workspace's. Each command
// reports in the status text (a toast) and pushes the UI.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/tabs/tabs_host.hpp"
#include "storage/store.hpp"

namespace lumra::app::workspaces {

// The tabs with their services, and the running profile's store with the
// write of its file.
struct SpaceContext {
  tabs::Tabs tabs;
  storage::Store& store;
  std::function<void()> save_store;
};

// The icon after `icon` in the cycle star, work, study, game, home, globe;
// "work" for one outside it.
[[nodiscard]] std::string next_workspace_icon(std::string_view icon);

void create_workspace(SpaceContext& ctx, std::string_view name, std::string_view icon);
void open_workspace(SpaceContext& ctx, std::uint64_t id);
void save_workspace(SpaceContext& ctx);
void rename_workspace(SpaceContext& ctx, std::uint64_t id, std::string_view name);
void delete_workspace(SpaceContext& ctx, std::uint64_t id);
void set_workspace_icon(SpaceContext& ctx, std::uint64_t id);

// Closes every open tab without a trace: their views retired, what other
// features keep for them dropped, the closed-tabs list emptied.
void close_all_tabs_silently(tabs::Tabs& t);

}  // namespace lumra::app::workspaces
