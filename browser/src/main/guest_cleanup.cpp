/*
 * Deletes one guest session's folder, but only after a chain of checks that each end the call with
 * their own CleanupOutcome. The checks run on the path as given, then on its canonical form, and
 * the deletion uses that canonical form. Removal is repeated with pauses until the folder is gone
 * or the attempts run out.
 */
#include "main/guest_cleanup.hpp"

#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "storage/guest_dir.hpp"

namespace lumra::entry {
namespace fs = std::filesystem;

std::string_view cleanup_outcome_name(CleanupOutcome outcome) {
  switch (outcome) {
    case CleanupOutcome::Unresolved: return "unresolved";
    case CleanupOutcome::RefusedLink: return "refused-link";
    case CleanupOutcome::RefusedOutside: return "refused-outside";
    case CleanupOutcome::RefusedName: return "refused-name";
    case CleanupOutcome::RefusedNotOwn: return "refused-not-own";
    case CleanupOutcome::Deleted: return "deleted";
    case CleanupOutcome::StillPresent: return "still-present";
  }
  return "unknown";
}

CleanupOutcome cleanup_guest_mode(const fs::path& folder, const fs::path& temp_base,
                                  std::chrono::milliseconds retry_wait) {
  // The argument itself must not be a link: canonical() would follow it to
  // a folder somewhere else.
  struct stat info {};
  // lstat describes the link itself where stat would describe its target; a folder already gone
  // ends here as Unresolved.
  if (::lstat(folder.c_str(), &info) != 0) return CleanupOutcome::Unresolved;
  if (S_ISLNK(info.st_mode)) return CleanupOutcome::RefusedLink;

  std::error_code ec;
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec) return CleanupOutcome::Unresolved;
  const fs::path temp = fs::canonical(temp_base, ec);
  if (ec) return CleanupOutcome::Unresolved;

  // Admits direct children only: with the base "/tmp", "/tmp/a/lumra-guest-1" has the parent
  // "/tmp/a" and is refused.
  if (resolved.parent_path() != temp) return CleanupOutcome::RefusedOutside;
  if (!resolved.filename().string().starts_with(storage::kGuestPrefix)) return CleanupOutcome::RefusedName;
  if (!storage::is_own_plain_folder(resolved)) return CleanupOutcome::RefusedNotOwn;

  // No wait precedes the first try, so the defaults give at most 49 waits of 200 ms, about 9.8 s.
  for (int attempt = 0; attempt < kCleanupAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(retry_wait);
    storage::remove_own_folder(resolved);
    // The disk decides the outcome, not a result of the removal call.
    if (!fs::exists(fs::symlink_status(resolved, ec))) return CleanupOutcome::Deleted;
  }
  return CleanupOutcome::StillPresent;
}

}  // namespace lumra::entry
