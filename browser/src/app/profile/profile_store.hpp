#pragma once

// Profile storage as the runtime core calls it: loading the profile, the
// run end, history visits, the profile list and saving the Store.

#include <string>
#include <vector>

#include "storage/load_profile.hpp"
#include "storage/profiles.hpp"
#include "storage/store.hpp"

namespace lumra::app::profile_store {

// The profile's Store with its session, the main database opened.
[[nodiscard]] storage::ProfileLoad load_profile_store(const std::string& profile_id);
// Removes the run marker (a WARN when that fails), then the guest folder.
void finish_profile_run();
// Records one finished page visit; a text to show when the database failed.
[[nodiscard]] std::optional<std::string> record_history_visit(storage::Store& store, const std::string& url,
                                                              const std::string& title);
// A late title of the tab's page renames the newest history entry.
[[nodiscard]] std::optional<std::string> rename_last_history_entry(storage::Store& store, const std::string& tab_url,
                                                                   const std::string& title, bool private_tab);
[[nodiscard]] std::vector<storage::ProfileEntry> list_profiles();
[[nodiscard]] storage::ProfileEntry guest_profile_entry();
// Copies the Store's valid profile colours into "profiles.json" where the
// file has none for that id yet; the Store is left as it is.
void merge_profile_colors(const storage::Store& store);
// Saves the running profile's Store where history and bookmarks live now.
void save_store(const storage::Store& store);

}  // namespace lumra::app::profile_store
