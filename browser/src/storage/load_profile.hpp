#pragma once

// Loading a profile at start: "store.json" (or its backup) repaired, the main
// database opened (restored from its backup only when SQLite finds the file
// damaged), the JSON lists imported into a new database, history and
// bookmarks taken from the rows, the open tabs from "session.json", and the
// result saved once. Nothing here is fatal: a database that cannot be opened
// leaves the run in JSON mode.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

struct LoadProfileOptions {
  // "perf store: {step} {ms} ms" INFO lines (LUMRA_PERF_TRACE).
  bool perf_trace = false;
  // The clock of the database's backup due test.
  const base::Clock* clock = nullptr;
};

struct ProfileLoad {
  Store store;
  // True when the database could not be opened, or stopped taking writes
  // during the load: history and bookmarks live in "store.json".
  bool json_mode = false;
  // A status text for the UI when the load had to leave the database or
  // found "store.json" or "session.json" damaged.
  std::optional<std::string> status;
};

// Loads the profile kept in `dir` under the id `profile_id`. Sets DB_DIR to
// `dir` (first set wins) and fills MAIN_DB unless it is filled already.
[[nodiscard]] ProfileLoad load_profile_store_in(const std::filesystem::path& dir, std::string_view profile_id,
                                                const LoadProfileOptions& options = {});

// load_profile_store_in for profile_dir(id), the trace switch taken from the
// process environment.
[[nodiscard]] ProfileLoad load_profile_store(std::string_view profile_id);

// Run by the load before it reads anything: removes the temporary files a
// write cut short left in the profile folder and its "userscripts", and
// the damaged copies of each file but the newest few.
void clean_start_leftovers(const std::filesystem::path& dir);


}  // namespace lumra::storage
