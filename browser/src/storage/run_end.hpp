#pragma once

// The end of a run in order: the run marker of the running profile goes, and
// a guest session's temporary folder with it. Safe to call twice.

#include <filesystem>
#include <string_view>

namespace lumra::storage {

// Deletes "run.marker" in `dir`; a marker that cannot be deleted (other than
// being absent already) is a WARN line naming the profile.
void remove_run_marker(const std::filesystem::path& dir, std::string_view profile_id);

// remove_run_marker for the running profile, then cleanup_guest_dir.
void finish_profile_run();

}  // namespace lumra::storage
