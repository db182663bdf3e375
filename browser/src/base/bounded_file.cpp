/*
 * Reads a regular file under a size ceiling and moves damaged files aside under numbered names.
 * The reader opens first and then checks the open descriptor, so the file it checked is the one it
 * reads. Setting aside lists the existing copies, takes the next number, renames, and then prunes
 * the oldest copies. The numbers in the file names are the only record of the copies' age, so
 * naming and pruning both rely on the sorted list from broken_copies.
 */
#include "base/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>
#include <cstring>
#include <system_error>

#include "base/damaged_copies.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"

namespace lumra::base {
namespace fs = std::filesystem;

namespace {

// Callers branch on the kind; the text is for people and carries only the file name.
FileReadFailure failure(FileReadFailure::Kind kind, const fs::path& path, std::string_view why) {
  return {kind, path.filename().string() + ": " + std::string(why)};
}

FileReadFailure too_large(const fs::path& path, std::size_t max_bytes) {
  return failure(FileReadFailure::Kind::too_large, path,
                 "file larger than " + std::to_string(max_bytes) + " bytes");
}

// ".broken" is copy 1, ".broken-N" copy N.
fs::path copy_path(const fs::path& path, std::uint64_t n) {
  return fs::path(path.string() + ".broken" + (n == 1 ? std::string() : "-" + std::to_string(n)));
}

// The damaged copies of `path` beside it, oldest (lowest number) first.
std::vector<std::pair<std::uint64_t, fs::path>> broken_copies(const fs::path& path) {
  std::vector<std::pair<std::uint64_t, fs::path>> out;
  const std::string stem = path.filename().string() + ".broken";
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The error_code forms keep a missing or unreadable folder from throwing; the list then holds
  // what was found up to that point.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(stem)) continue;
    // For "store.json.broken-3" the rest is "-3", which gives 3. An empty rest is copy 1. A rest
    // such as "-wal" or "-3-wal" is skipped, so database side files are not counted as copies.
    const std::string_view rest = std::string_view(name).substr(stem.size());
    std::uint64_t n = 1;
    if (!rest.empty()) {
      if (rest.size() < 2 || rest[0] != '-') continue;
      const auto digits = rest.substr(1);
      const auto [end_ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (error != std::errc() || end_ptr != digits.data() + digits.size() || n < 2) continue;
    }
    out.emplace_back(n, it->path());
  }
  // Sorted by number and not by name, so copy 10 comes after copy 9.
  std::ranges::sort(out);
  return out;
}

}  // namespace

std::expected<std::string, FileReadFailure> read_bounded_file(const fs::path& path, std::size_t max_bytes,
                                                              LinkPolicy links) {
  using Kind = FileReadFailure::Kind;
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer
  // before the type check below could refuse it.
  const int no_follow = links == LinkPolicy::refuse ? O_NOFOLLOW : 0;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | no_follow));
  if (fd.get() < 0) {
    const int e = errno;
    // A link turned away by O_NOFOLLOW fails with an error other than ENOENT, so it counts as
    // unreadable, not missing.
    return std::unexpected(failure(e == ENOENT ? Kind::missing : Kind::unreadable, path, std::strerror(e)));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(failure(Kind::unreadable, path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(failure(Kind::not_regular, path, "not a regular file"));
  // The sign is tested before the cast, since a negative size would turn into a huge unsigned one.
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::unexpected(too_large(path, max_bytes));
  }
  std::string content;
  // The size has passed the ceiling check, so a huge file cannot cause a huge allocation here.
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure(Kind::unreadable, path, std::strerror(errno)));
    }
    if (n == 0) break;
    // Checked before the append, so the content never exceeds the ceiling even if the file has
    // grown since fstat.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) return std::unexpected(too_large(path, max_bytes));
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

fs::path broken_copy_name(const fs::path& path) {
  const auto copies = broken_copies(path);
  // One past the highest number, not the first gap: when pruning has left 2 and 3, the next copy
  // is 4. A higher number thus keeps meaning a newer copy.
  const std::uint64_t next = copies.empty() ? 1 : copies.back().first + 1;
  return copy_path(path, next);
}

void prune_broken_copies(const fs::path& path) {
  const auto copies = broken_copies(path);
  if (copies.size() <= kKeptBrokenCopies) return;
  // The list runs from oldest to newest, so with two copies too many the indexes 0 and 1 are
  // removed and the newest stay.
  for (std::size_t i = 0; i + kKeptBrokenCopies < copies.size(); ++i) {
    std::error_code ec;
    const fs::path old = copy_path(path, copies[i].first);
    fs::remove(old, ec);
    // A copy's "-wal" companion goes with it. Removal errors are ignored, and usually there is no
    // such file.
    fs::remove(fs::path(old.string() + "-wal"), ec);
  }
}

std::expected<fs::path, std::string> set_aside_broken(const fs::path& path) {
  const fs::path aside = broken_copy_name(path);
  if (::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // Pruned after the rename, so the new copy counts among those kept. A failed rename removes
  // nothing.
  prune_broken_copies(path);
  return aside;
}

// An empty result means the damaged file still lies at its old path, so a caller must not take
// that path as free.
std::optional<fs::path> set_aside_logged(const fs::path& path, const std::string& what) {
  auto aside = set_aside_broken(path);
  if (!aside) {
    log_error(what + "; отложить не удалось: " + aside.error());
    return std::nullopt;
  }
  log_error(what + "; сохранён как " + aside->string());
  return std::move(*aside);
}

}  // namespace lumra::base
