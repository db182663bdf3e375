#pragma once

// MAIN_DB: the one connection of the process to the running profile's main
// database, behind a lock, and the run's mode. The slot is filled at most
// once, by the profile load; while it is empty the run is in JSON mode and
// "store.json" carries history and bookmarks in full. A run whose database
// stops taking writes (a failed row write, or a lock left broken by a holder
// that threw) is switched to JSON mode as well, so no change is lost.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/sqlite.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

inline constexpr std::string_view kDbNotOpen = "база не открыта";
inline constexpr std::string_view kDbPoisoned = "база заблокирована";
inline constexpr std::string_view kDbSwitchedOff = "база отключена после ошибки записи";

// The toast shown once when a run leaves its database for "store.json".
inline constexpr std::string_view kJsonModeStatus = "Ошибка базы истории и закладок: они сохраняются в store.json";

// Left in the profile folder once a switched run has saved its lists into
// "store.json": the next load rewrites the tables from those lists, which
// are newer than the rows.
inline constexpr std::string_view kStaleRowsMarkerName = "lumra.db.stale";

// Puts the connection into the slot; false (and the connection closed) when
// the slot was filled already.
bool fill_main_db(base::Database db);

[[nodiscard]] bool main_db_filled();

// Runs `op` on the connection under the lock. Fails with kDbNotOpen while the
// slot is empty, kDbSwitchedOff after the switch to JSON mode and
// kDbPoisoned once a holder has thrown (the exception is passed on and the
// lock stays marked for the rest of the run). The lock does not re-enter:
// `op` must not call anything that takes it.
using MainDbOp = std::function<std::expected<void, std::string>(base::Database&)>;
[[nodiscard]] std::expected<void, std::string> with_main_db(const MainDbOp& op);

// Where the Store writer puts history and bookmarks: in the database while
// the slot is filled and the run has not been switched, else in the file.
[[nodiscard]] HistoryPlace history_place();

// True once the run has been switched to JSON mode after a failure.
[[nodiscard]] bool main_db_switched_off();

// Logs ERROR prefix + error. A failure of an open database (anything but
// kDbNotOpen) switches the run to JSON mode; the first switch returns
// kJsonModeStatus for the caller to show.
[[nodiscard]] std::optional<std::string> report_main_db_failure(std::string_view prefix, std::string_view error);

// with_main_db, then, on failure, report_main_db_failure(prefix, error)
// after the lock is released.
[[nodiscard]] std::optional<std::string> run_main_db_logged(std::string_view prefix, const MainDbOp& op);

// save_store_file with history_place(); after a switch, once a save has put
// the full lists into "store.json", leaves the stale-rows marker in `dir`.
SaveOutcome save_store_tracked(const Store& store, const std::filesystem::path& dir, std::string_view profile_id);

// save_store_tracked into the folder of `profile_id` / of the running profile.
SaveOutcome save_profile_store_tracked(const Store& store, std::string_view profile_id);
SaveOutcome save_current_store_tracked(const Store& store);

// Empties the slot and clears the mode. Tests only: the connection is closed.
void reset_main_db_for_testing();

}  // namespace lumra::storage
