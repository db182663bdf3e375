#pragma once

// The builders of the view model's member groups; build_ui_state calls them
// in one pass. Internal to the state module.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"
#include "app/state/view_model.hpp"

namespace lumra::app::state::parts {

// The page the address bar shows: the active tab's, or its right pane's
// while that pane is selected.
struct CurrentPage {
  std::string url{};
  std::string title{};
  bool loading = false;
  bool can_back = false;
  bool can_forward = false;
  bool exists = false;
};

[[nodiscard]] Tab* active_tab(App& app);
[[nodiscard]] CurrentPage current_page(App& app);
// Whole seconds from `since` to `now`; 0 when `since` lies ahead.
[[nodiscard]] std::uint64_t seconds_since(base::MonotonicTime since, base::MonotonicTime now);

// sleeping, closedTabs, workspaces, sets, and the bookmark and history counts.
void add_tab_lists(App& app, nlohmann::json& vm);
void add_stored_lists(const App& app, nlohmann::json& vm);
// The long arrays: tabs and tasks, and bookmarks (the bar's share), downloads and history as
// the flags say. Added to the object, or written as text together with the
// members of `rest` (which has none of them), all in name order.
void add_long_lists(App& app, ListFlags flags, nlohmann::json& vm);
void append_with_long_lists(App& app, ListFlags flags, const nlohmann::json& rest, std::string& out);

// Current page, security, protection, cleaning, QR, network.
void add_page_members(App& app, const BridgeState& bridge, nlohmann::json& vm);
// Vault, userscripts, AI, update, looks.
// `with_vault`: the vault's member, which carries every saved login.
void add_vault_and_tools(App& app, const BridgeState& bridge, nlohmann::json& vm, bool with_vault);
// Profiles, window, particles, Memory Saver, system figures.
void add_window_and_system(App& app, const BridgeState& bridge, nlohmann::json& vm);

}  // namespace lumra::app::state::parts
