/*
 * Creates the folder of a guest session, deletes it at the run end and sweeps those left by
 * earlier sessions. Both deletions go through remove_own_folder, which checks type and owner
 * itself. When the folder survives the run-end deletion, a second process is started to finish the
 * work, and a process-wide flag keeps repeated calls from starting another.
 */
#include "storage/guest_dir.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"

extern char** environ;

namespace lumra::storage {
namespace fs = std::filesystem;
namespace {

std::atomic<bool> g_cleanup_copy_started{false};

}  // namespace

std::string guest_folder_name(pid_t pid, std::uint64_t unix_ms) {
  return std::string(kGuestPrefix) + std::to_string(pid) + "-" + std::to_string(unix_ms);
}

std::expected<fs::path, std::string> create_guest_dir(const fs::path& temp_dir, pid_t pid, std::uint64_t unix_ms) {
  if (!create_private_dirs(temp_dir)) return std::unexpected("временная папка недоступна: " + temp_dir.string());
  const fs::path dir = temp_dir / guest_folder_name(pid, unix_ms);
  // mkdir tests and claims the name in one call; a separate check beforehand would leave a gap for
  // another process to take it.
  if (::mkdir(dir.c_str(), 0700) == 0) return dir;
  if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  std::string pattern = dir.string() + "-XXXXXX";
  // mkdtemp writes the random characters over XXXXXX in place, so it needs a writable buffer, and
  // `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
  return fs::path(pattern);
}

bool is_own_plain_folder(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

int sweep_guest_leftovers(const fs::path& temp_dir, const fs::path& keep) {
  int removed = 0;
  std::error_code ec;
  // The comparison is by text: "/tmp/./x" matches "/tmp/x", but a relative spelling of the same
  // folder does not. `keep` must be spelled on the same base as temp_dir; an empty one matches
  // nothing.
  const fs::path kept = keep.lexically_normal();
  for (fs::directory_iterator it(temp_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!entry.filename().string().starts_with(kGuestPrefix)) continue;
    if (entry.lexically_normal() == kept) continue;
    if (!is_own_plain_folder(entry)) continue;
    if (remove_own_folder(entry)) ++removed;
  }
  return removed;
}

bool remove_own_folder(const fs::path& dir) {
  // lstat first: remove_all on a link would only unlink it, but a link here
  // is never ours to touch. Inside the folder remove_all removes links
  // themselves and does not descend through them.
  if (!is_own_plain_folder(dir)) return false;
  std::error_code ec;
  fs::remove_all(dir, ec);
  return !fs::exists(fs::symlink_status(dir, ec));
}

bool start_cleanup_copy(const fs::path& folder) {
  std::error_code ec;
  // This link leads to the running program whatever the working directory or argv[0] is.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || program.empty()) return false;
  std::string program_text = program.string();
  std::string option = "--cleanup-guest";
  std::string folder_text = folder.string();
  // The pointers refer to the local strings above, which must live until posix_spawn returns. Its
  // success means that the copy started, not that the folder is gone.
  std::vector<char*> argv = {program_text.data(), option.data(), folder_text.data(), nullptr};
  pid_t child = 0;
  return ::posix_spawn(&child, program_text.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

void cleanup_guest_folder(const fs::path& dir, const CleanupStarter& starter, std::atomic<bool>& started) {
  std::error_code ec;
  remove_own_folder(dir);
  if (!fs::exists(fs::symlink_status(dir, ec))) return;
  // exchange reads and sets the flag in one step, so of two threads arriving together just one
  // goes on. The flag stays set whatever the starter returns.
  if (started.exchange(true)) return;
  starter(dir);
}

void cleanup_guest_dir() {
  const auto dir = guest_dir();
  if (!dir) return;
  cleanup_guest_folder(*dir, start_cleanup_copy, g_cleanup_copy_started);
}

}  // namespace lumra::storage
