#pragma once

// The open tabs as a list of session entries: taken after every change that
// matters, written to the profile's "session.json", the open workspace and
// the store, and restored at start as sleeping tabs of which only the active
// one is woken. After an unclean exit the saved tabs are offered instead.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/session/rescue.hpp"
#include "app/tabs/tabs_host.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"

namespace lumra::app::session {

inline constexpr double kSplitRatioMin = 0.05;
inline constexpr double kSplitRatioMax = 0.95;

struct Snapshot {
  std::vector<storage::SessionTab> tabs{};
  std::uint64_t active = 0;
};

// Where a snapshot goes.
struct SessionPlace {
  storage::Store& store;
  std::filesystem::path profile_dir;  // holds "session.json"
  std::string profile_id;
  // Writes the store of the running profile; none: the store is not written.
  std::function<void(const storage::Store&)> save_store{};
  // A workspace whose stored tabs wait for the recovery answer: not written.
  std::optional<std::uint64_t> held_workspace{};
};

// Private tabs, search-result tabs and tabs without an address are left
// out; the active index counts within the snapshot (0 when the active tab
// was left out).
[[nodiscard]] Snapshot snapshot_tabs(const tabs::TabsState& state);

// Neither relayouts nor pushes.
void save_session(const tabs::TabsState& state, SessionPlace& place);

// A split ratio from a file: within [0.05, 0.95], not-a-number as 0.05.
[[nodiscard]] double clamp_split_ratio(double ratio);

// Adds the entries with an address as sleeping tabs (pinned ones behind the
// pinned tabs, the rest at the end) and activates min(active, count - 1)
// over the whole list, which wakes that one. False when no tab exists.
[[nodiscard]] bool restore_tabs(tabs::Tabs& t, std::vector<storage::SessionTab> entries, std::uint64_t active);

// At start: the stored session when session restoring is on.
[[nodiscard]] bool restore_session_at_start(tabs::Tabs& t, const storage::Store& store);

// Adds the entries with an address as sleeping tabs, as restore_tabs does,
// without activating any: for tabs that go behind one about to be shown.
// The number added.
std::size_t add_sleeping_tabs(tabs::Tabs& t, std::vector<storage::SessionTab> entries);

}  // namespace lumra::app::session
