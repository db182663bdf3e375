/*
 * Replaces files by way of a temporary one and reads them whole or from the end. A write goes
 * through a fixed order: create the temporary file, set its rights, write, sync, close, rename,
 * then sync the folder. The target is touched only by the rename, so a failure in an earlier step
 * leaves it as it was. Whole reads are left to read_bounded_file, while tail reads do their own
 * opening and checks.
 */
#include "base/atomic_file.hpp"

#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <cerrno>
#include <cstring>

namespace lumra::base {
namespace {

// The file name alone goes into the text, without its folders.
std::string failure(const std::filesystem::path& path, int error) {
  return path.filename().string() + ": " + std::strerror(error);
}


void sync_folder(const std::filesystem::path& folder) {
  // Makes the rename itself durable. Some file systems refuse fsync on a
  // folder; the data is already safe then, so the result is ignored.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

// The result lies in the target's own folder, which keeps the later rename within one folder.
std::filesystem::path atomic_temp_path(const std::filesystem::path& target, TempName rule) {
  std::filesystem::path temp = target;
  if (rule == TempName::unique) {
    // Shared by all threads of the process, so two simultaneous writers get different numbers
    // under the same process id.
    static std::atomic<std::uint64_t> count{0};
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".tmp";
  } else if (rule == TempName::append || !target.has_extension()) {
    // A dot file such as ".lock" has no extension by the library's rule, so it becomes ".lock.tmp"
    // and not ".tmp".
    temp += ".tmp";
  } else {
    temp.replace_extension("tmp");
  }
  return temp;
}

std::optional<pid_t> unique_temp_writer(std::string_view name) {
  if (!name.ends_with(".tmp")) return std::nullopt;
  // "lumra-sync.json.4242-7.tmp" loses its last four characters, the part after the last dot is
  // "4242-7", and the digits before the dash give process 4242.
  name.remove_suffix(4);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view mark = name.substr(dot + 1);
  const auto dash = mark.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == mark.size()) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // At most nine digits before the dash keep the number within a 32-bit pid_t and std::stol from
  // throwing. A second dash fails the digit test.
  if (!digits(mark.substr(0, dash)) || !digits(mark.substr(dash + 1)) || dash > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(mark.substr(0, dash))));
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   const AtomicWriteOptions& options) {
  const std::filesystem::path temp = atomic_temp_path(target, options.temp_name);
  const mode_t mode = options.mode.value_or(0666);

  // "Truncating an old one": an old temporary file is removed and a new one
  // created exclusively, so a leftover with wider rights (or a link planted
  // at that name) can never receive the bytes.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(failure(temp, errno));
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(failure(temp, errno));

  // The error code comes in as an argument, read before unlink can overwrite errno.
  const auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return std::unexpected(failure(temp, error));
  };

  // The umask may only remove bits; an explicit mode is exact.
  if (options.mode && ::fchmod(fd.get(), *options.mode) != 0) return fail(errno);
  if (const int e = write_all(fd.get(), bytes); e != 0) return fail(e);
  // Has to come before the rename: after a power loss the target's name could otherwise lead to
  // data that never reached the disk.
  if (options.flush && ::fsync(fd.get()) != 0) return fail(errno);
  // Some file systems report a failed write only at close, so the result is checked while the old
  // target is still in place.
  if (const int e = fd.close_now(); e != 0) return fail(e);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved at once, because the unlink below may change errno.
    const int e = errno;
    ::unlink(temp.c_str());
    return std::unexpected(failure(target, e));
  }
  if (options.flush) sync_folder(target.parent_path());
  return {};
}

namespace {

// "8 МБ", "64 КБ", "9 байт": the limit as a user reads it.
std::string size_text(std::size_t bytes) {
  // A larger unit is used only when it divides evenly: 65536 gives "64 КБ", but 1536 stays "1536
  // байт".
  constexpr std::size_t kKib = 1024;
  if (bytes >= kKib * kKib && bytes % (kKib * kKib) == 0) return std::to_string(bytes / (kKib * kKib)) + " МБ";
  if (bytes >= kKib && bytes % kKib == 0) return std::to_string(bytes / kKib) + " КБ";
  return std::to_string(bytes) + " байт";
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_bounded_file(path, max_bytes);
  if (!content) {
    if (content.error().kind == FileReadFailure::Kind::too_large) {
      const std::string why = "файл больше " + size_text(max_bytes);
      // The log gets the full path, the caller's error just the file name. Other failures are
      // passed on without a log line.
      log_warn(path.string() + ": " + why + ", не прочитан");
      return std::unexpected(path.filename().string() + ": " + why);
    }
    return std::unexpected(std::move(content.error().message));
  }
  return std::move(*content);
}

std::expected<std::string, std::string> read_file_tail(const std::filesystem::path& path, std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(path.filename().string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(path.filename().string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(path.filename().string() + ": not a regular file");
  const auto size = static_cast<std::uintmax_t>(std::max<off_t>(st.st_size, 0));
  // With 100 bytes in the file and a limit of 30, reading starts at 70. A file within the limit is
  // read from 0.
  const off_t from = size > max_bytes ? static_cast<off_t>(size - max_bytes) : 0;
  std::string content;
  char buffer[65536];
  // The start stays fixed while another program appends, and the loop ends after max_bytes or at
  // the end of the file, whichever comes first. A limit of 0 reads nothing.
  for (off_t at = from; content.size() < max_bytes;) {
    const std::size_t want = std::min(sizeof buffer, max_bytes - content.size());
    const ssize_t n = ::pread(fd.get(), buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(path.filename().string() + ": " + std::strerror(errno));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return content;
}

}  // namespace lumra::base
