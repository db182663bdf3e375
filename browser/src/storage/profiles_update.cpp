/*
 * Changes the profile names file as one locked transaction. update_profiles_meta takes a MetaLock,
 * loads the current state through read_profiles_meta_strict, hands it to the caller's change and
 * replaces the file, so the lock must be held from before the read until the write has ended. The
 * reader takes no lock of its own. Errors travel back as text, and each one ends the update before
 * the file is replaced.
 */
#include "storage/profiles_update.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

// A names file is a few kilobytes; anything far larger is not ours.
constexpr std::size_t kMaxMetaBytes = 4 << 20;

std::string errno_text(int error) { return std::generic_category().message(error); }

// Holds an exclusive flock on the lock file for its lifetime.
class MetaLock {
 public:
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the flock
  // after this process lets go.
  static std::expected<MetaLock, std::string> take(const fs::path& data_dir) {
    const fs::path path = data_dir / kProfilesMetaLockName;
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return std::unexpected(std::string(kProfilesMetaLockName) + ": " + errno_text(errno));
    // A signal can interrupt the wait with EINTR; only then is the lock asked for again.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return std::unexpected(std::string(kProfilesMetaLockName) + ": " + errno_text(errno));
    }
    return MetaLock(std::move(fd));
  }

 private:
  explicit MetaLock(base::UniqueFd fd) : fd_(std::move(fd)) {}
  base::UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

std::expected<ProfilesMeta, std::string> read_profiles_meta_strict(const fs::path& data_dir) {
  const fs::path path = data_dir / kProfilesMetaFileName;
  std::error_code ec;
  // The link itself is examined, so a dangling link counts as existing and does not pass for an
  // empty profile list.
  const auto status = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected("profiles.json: " + ec.message());
  if (!fs::exists(status)) return ProfilesMeta{};
  auto text = base::read_file(path, kMaxMetaBytes);
  if (!text) return std::unexpected(text.error());
  auto meta = json::parse<ProfilesMeta>(*text);
  if (!meta) return std::unexpected("profiles.json: " + meta.error());
  sanitize_profiles_meta(*meta);
  return std::move(*meta);
}

// `change` must not call this function for the same directory: flock treats the second descriptor
// as a rival and would wait forever.
std::expected<ProfilesMeta, std::string> update_profiles_meta(const fs::path& data_dir,
                                                              const std::function<void(ProfilesMeta&)>& change) {
  std::error_code ec;
  // The error is not checked here because a directory that is still absent makes opening the lock
  // file fail.
  fs::create_directories(data_dir, ec);
  auto lock = MetaLock::take(data_dir);
  if (!lock) return std::unexpected(lock.error());
  auto meta = read_profiles_meta_strict(data_dir);
  if (!meta) return std::unexpected(meta.error());
  change(*meta);
  // `change` may have put in anything, so the rules are applied again before the result is written
  // and returned.
  sanitize_profiles_meta(*meta);
  if (auto written = base::write_file_atomic(data_dir / kProfilesMetaFileName, json::to_text(*meta));
      !written) {
    return std::unexpected(written.error());
  }
  return std::move(*meta);
}

}  // namespace lumra::storage
