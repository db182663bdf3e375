#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lumra::storage {

// A guest session keeps everything in a folder of the system temporary
// folder. That folder is shared with other users, so the guest folder is
// made private (mode 0700, created exclusively, never an existing name), and
// only folders owned by this user are ever deleted, without following links.
inline constexpr std::string_view kGuestPrefix = "lumra-guest-";

// "lumra-guest-{pid}-{unix_ms}".
[[nodiscard]] std::string guest_folder_name(pid_t pid, std::uint64_t unix_ms);

// Creates temp_dir/guest_folder_name exclusively with mode 0700. When that
// name already exists (someone else's folder, or a link) a fresh name with
// a random suffix is made instead (mkdtemp), so the folder returned is
// always one this call created.
[[nodiscard]] std::expected<std::filesystem::path, std::string> create_guest_dir(
    const std::filesystem::path& temp_dir, pid_t pid, std::uint64_t unix_ms);

// True when `path` is itself a folder (not a link to one) owned by this
// process's user.
[[nodiscard]] bool is_own_plain_folder(const std::filesystem::path& path);

// Removes leftovers of earlier guest sessions: every entry of temp_dir named
// with kGuestPrefix, other than `keep`, that is a plain folder owned by us.
// Errors are ignored. Returns how many folders were deleted.
int sweep_guest_leftovers(const std::filesystem::path& temp_dir, const std::filesystem::path& keep);

// Deletes an own plain folder with everything in it (links inside are
// removed, never followed). Errors are ignored; true when it is gone.
bool remove_own_folder(const std::filesystem::path& dir);

// Starts a second copy of the program with "--cleanup-guest" and the folder;
// false when it could not be started. Replaceable for tests.
using CleanupStarter = std::function<bool(const std::filesystem::path& folder)>;
bool start_cleanup_copy(const std::filesystem::path& folder);

// Part of the run end: deletes the guest folder; when it survives, starts the
// clean-up copy through `starter` unless `started` says one was started
// already (cleanup_guest_dir passes the process-wide flag).
void cleanup_guest_folder(const std::filesystem::path& dir, const CleanupStarter& starter,
                          std::atomic<bool>& started);

// cleanup_guest_folder for GUEST_DIR; does nothing outside a guest session.
void cleanup_guest_dir();

}  // namespace lumra::storage
