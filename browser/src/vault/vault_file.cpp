/*
 * Creates, reads and replaces files and folders meant for their owner alone, using POSIX calls
 * whose errno comes back as text. Both replacing functions have write_private_file fill a sibling
 * and then rename it over the target, so the old contents stay until the new ones are complete.
 * write_vault_file falls back to writing the target directly when the rename fails.
 */
#include "vault/vault_file.hpp"

#include "base/bounded_file.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }


// Tightens a path we own to the given mode when it grants more.
bool tighten_mode(const fs::path& path, mode_t wanted) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Another user's path, or one already private, is left alone and counts as success. For mode
  // 0755 the mask gives 055, so the chmod runs; for 0700 it gives 0.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return true;
  return ::chmod(path.c_str(), wanted) == 0;
}

}  // namespace

std::expected<void, std::string> ensure_private_folder(const fs::path& dir) {
  if (dir.empty()) return {};
  std::vector<fs::path> missing;
  // Collects missing folders from the deepest up: for /a/b/c where only /a exists the list is c,
  // b, and the loop below runs backwards to make b first.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    // The root is its own parent, so without this the walk would never end. A relative path ends
    // at an empty parent instead.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  // The walk stops at anything that exists, a plain file included, so the type still has to be
  // checked here.
  if (!S_ISDIR(st.st_mode)) return std::unexpected(errno_text(ENOTDIR));
  // Only the folder itself is tightened; ancestors that already existed keep their modes.
  if (!tighten_mode(dir, 0700)) return std::unexpected(errno_text(errno));
  return {};
}

// Opens without O_TRUNC, so an existing file keeps its contents. Checking and changing the mode
// through the descriptor ensures both act on the same file, even if the path is replaced
// meanwhile.
std::expected<void, std::string> ensure_private_file(const fs::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
    return std::unexpected(errno_text(errno));
  }
  return {};
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path, std::size_t max_bytes) {
  // A link in place of a vault file is refused, never followed: it could
  // point the vault at a file another user controls.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text(errno));
  // O_NONBLOCK above lets the open of a FIFO return instead of waiting for a writer, so it can be
  // refused here.
  if (!S_ISREG(st.st_mode)) return std::unexpected("не обычный файл");
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected("файл слишком большой");
  std::string content;
  char block[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    // Checked again on the bytes actually read, since the file may grow after the fstat. Exactly
    // max_bytes is still allowed.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) return std::unexpected("файл слишком большой");
    content.append(block, static_cast<std::size_t>(n));
  }
  return content;
}

// Truncates in place, so a failure midway leaves a partial file; callers that must keep the old
// contents write to a sibling.
std::expected<void, std::string> write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  // The mode given to open applies only to a new file, hence the fchmod. The fsync puts the data
  // on disk before a caller renames the file into place.
  if (::fchmod(fd.get(), 0600) != 0 || base::write_all(fd.get(), bytes.data(), bytes.size()) != 0 || ::fsync(fd.get()) != 0 ||
      fd.close_now() != 0) {
    return std::unexpected(errno_text(errno));
  }
  return {};
}

std::expected<void, std::string> copy_private_file_atomically(const fs::path& from, const fs::path& to) {
  // A copy of the passwords database: larger than the key files, still bounded.
  auto content = read_whole_file(from, base::kStoreFileMaxBytes);
  if (!content) return std::unexpected(content.error());
  fs::path part = to;
  // Appended to the full name, which keeps the temporary in the target's folder, as rename can't
  // cross file systems.
  part += ".part";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
  if (auto written = write_private_file(part, bytes); !written) return written;
  if (::rename(part.c_str(), to.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int err = errno;
    ::unlink(part.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

std::expected<void, std::string> write_vault_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  if (target.has_parent_path()) {
    if (auto made = ensure_private_folder(target.parent_path()); !made) {
      return std::unexpected("каталог паролей: " + made.error());
    }
  }
  fs::path temp = target;
  // "passwords.key" and "passwords.master" both become "passwords.tmp", so writes of the two must
  // not overlap.
  temp.replace_extension("tmp");
  if (auto written = write_private_file(temp, bytes); !written) {
    return std::unexpected("не удалось записать пароли: " + written.error());
  }
  if (::rename(temp.c_str(), target.c_str()) == 0) return {};
  // Rename refused (for example by the target's file system): copy instead.
  if (auto copied = write_private_file(target, bytes); !copied) {
    // Returns before the unlink, so the temporary stays behind with the full new bytes while the
    // target may be cut short.
    return std::unexpected("не удалось записать пароли: " + copied.error());
  }
  ::unlink(temp.c_str());
  return {};
}

}  // namespace lumra::vault
