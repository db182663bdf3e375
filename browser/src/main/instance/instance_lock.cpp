/*
 * Decides by flock on a per-key file which process is the first for a profile, and uses the
 * contents of that file to pass a short text to later starts. A successful claim moves the locked
 * descriptor into an InstanceLock, so the lock ends when that object closes it. Other processes
 * can probe the lock or read the text while it is held, because flock is advisory. Nothing here
 * deletes the file, so its presence alone does not mean that an instance is running.
 */
#include "main/instance/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text.hpp"

namespace lumra::instance {
namespace {

// Keys become file names: letters, digits, "-", "_" and inner full stops only.
bool valid_key(std::string_view key) {
  if (key.empty() || key.front() == '.' || key.size() > 100) return false;
  for (char c : key) {
    if (!base::is_ascii_alnum(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return key.find("..") == std::string_view::npos;
}

std::filesystem::path lock_path_for(const std::filesystem::path& dir, std::string_view key) {
  return dir / (std::string(key) + ".lock");
}

// FNV-1a: stable across builds and runs, which is all a folder name needs.
std::string place_hash(const std::filesystem::path& home) {
  // Only the text of the path is normalised, without looking at the disk: "/a/./b" and "/a/b" give
  // the same hash.
  const std::filesystem::path place = home.lexically_normal();
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : place.native()) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Folds the upper half of the hash into the lower and writes those 32 bits as eight hex digits,
  // highest first.
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[((hash ^ (hash >> 32)) >> shift) & 0xF]);
  return out;
}

}  // namespace

std::string instance_key(const std::filesystem::path& home, std::string_view profile_id, bool private_tor) {
  std::string key = "v1." + place_hash(home) + ".";
  // The profile id is not used for this session.
  if (private_tor) return key + "guest.tor";
  return key + std::string(profile_id);
}

std::filesystem::path socket_path_for(const std::filesystem::path& dir, std::string_view key) {
  return dir / (std::string(key) + ".sock");
}

std::filesystem::path InstanceLock::socket_path() const { return socket_path_for(dir_, key_); }

bool InstanceLock::record(std::string_view text) const {
  // Emptied first so that a shorter text leaves no tail of the old one. A reader that comes before
  // the write finds an empty file, which recorded_text reports as nothing.
  if (::ftruncate(fd_.get(), 0) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    // The explicit offset lets a short write resume: after 30 of 50 bytes, the next call writes 20
    // at offset 30.
    const ssize_t n = ::pwrite(fd_.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> recorded_text(const std::filesystem::path& dir, std::string_view key) {
  if (!valid_key(key)) return std::nullopt;
  const std::filesystem::path path = lock_path_for(dir, key);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  // A socket path; anything longer is not one.
  std::string text(4096, '\0');
  ssize_t n = -1;
  do {
    n = ::pread(fd.get(), text.data(), text.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return text;
}

InstanceClaim claim_instance(const std::filesystem::path& dir, std::string_view key) {
  InstanceClaim claim;
  if (!valid_key(key)) {
    claim.error = "недопустимый ключ экземпляра: " + std::string(key);
    return claim;
  }
  const std::filesystem::path path = lock_path_for(dir, key);
  // Close-on-exec: a child (the guest clean-up copy, a file opener) must not
  // keep the profile locked after we end.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    claim.error = path.string() + ": " + std::strerror(errno);
    return claim;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Only this error means that another holder exists. Any other failure leaves the role at
    // first, with an error and no lock.
    if (errno == EWOULDBLOCK) {
      claim.role = InstanceRole::second;
      return claim;
    }
    claim.error = path.string() + ": " + std::strerror(errno);
    return claim;
  }
  claim.lock.emplace(std::move(fd), dir, std::string(key));
  return claim;
}

bool instance_running(const std::filesystem::path& dir, std::string_view key) {
  if (!valid_key(key)) return false;
  const std::filesystem::path path = lock_path_for(dir, key);
  // Without O_CREAT a probe leaves no file behind, and a missing file counts as not running.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  // A shared request conflicts with an exclusive lock but not with another probe. This open is
  // separate from the one that holds the lock, so a lock held by this same process is noticed too.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  (void)::flock(fd.get(), LOCK_UN);
  return false;
}

}  // namespace lumra::instance
