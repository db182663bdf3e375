#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace lumra::entry {

// What the guest clean-up mode ("--cleanup-guest FOLDER") did.
enum class CleanupOutcome {
  Unresolved,         // the folder or the temp base cannot be resolved (often: already gone)
  RefusedLink,        // the folder argument is a symbolic link
  RefusedOutside,     // not directly inside the temp base
  RefusedName,        // the name does not start with "lumra-guest-"
  RefusedNotOwn,      // not a plain folder owned by this user
  Deleted,
  StillPresent,       // survived every attempt
};

[[nodiscard]] std::string_view cleanup_outcome_name(CleanupOutcome outcome);

inline constexpr int kCleanupAttempts = 50;
inline constexpr std::chrono::milliseconds kCleanupRetryWait{200};

// The clean-up mode: deletes `folder` only when it is a plain folder (not a
// link) owned by us, lying directly inside `temp_base` (compared after both
// are made canonical), with a name starting "lumra-guest-". Tries up to 50
// times, waiting `retry_wait` between tries, and stops once it is gone.
// Writes no log line.
CleanupOutcome cleanup_guest_mode(const std::filesystem::path& folder, const std::filesystem::path& temp_base,
                                  std::chrono::milliseconds retry_wait = kCleanupRetryWait);

}  // namespace lumra::entry
