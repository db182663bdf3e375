/*
 * Keeps the wrapping key in a private file: an 8-byte magic followed by the raw key. Reading and
 * creating both work relative to an open folder descriptor, so they stay in one folder even if its
 * path is changed meanwhile. Creation does not hand back the key it wrote;
 * load_or_create_wrapping_key() reads the file again, so the key in use is the one on disk.
 */
#include "platform/secrets/wrapping_key_file.hpp"

#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/crypto_random.hpp"

namespace lumra::platform::secrets {
namespace {

constexpr std::string_view kMagic = "LUMRAWK1";
constexpr std::size_t kFileSize = 8 + base::SecretKey32::kSize;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Our folder: created 0700; an existing one must be a real folder of ours,
// and loose permission bits are taken away.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // An error here is not checked: if the parent is still missing, the mkdir below fails and
  // reports it.
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("папка ключа: " + errno_text(errno));
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the folder fails the next test
  // even if it points to a real folder.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("папка ключа: " + errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected("папка ключа не является папкой: " + dir.string());
  if (st.st_uid != ::geteuid()) return std::unexpected("папка ключа принадлежит другому пользователю: " + dir.string());
  // The mask covers group and others: 0755 & 077 is 055, so that folder is tightened to 0700,
  // while 0700 gives 0 and is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected("папка ключа: " + errno_text(errno));
  }
  return {};
}



// Gives the key, or none when the file does not exist.
std::expected<std::optional<base::SecretKey32>, std::string> read_key(int dir_fd) {
  // O_NONBLOCK keeps the open from hanging if a pipe lies under this name, and O_NOFOLLOW turns a
  // symbolic link into ELOOP. The checks below use the open descriptor, so they describe the very
  // file that is then read.
  base::UniqueFd fd(::openat(dir_fd, kWrappingKeyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<base::SecretKey32>{};
    if (errno == ELOOP) return std::unexpected("файл ключа — символическая ссылка, он не используется");
    return std::unexpected("файл ключа: " + errno_text(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected("файл ключа: " + errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected("файл ключа не является обычным файлом");
  if (st.st_uid != ::geteuid()) return std::unexpected("файл ключа принадлежит другому пользователю");
  // Loose bits on the file are refused, not repaired as on the folder: with mode 0640 the group
  // may already have read the key.
  if ((st.st_mode & 077) != 0) return std::unexpected("файл ключа доступен другим пользователям");
  if (st.st_size != static_cast<off_t>(kFileSize)) return std::unexpected("файл ключа повреждён");

  base::SecretBytes content(kFileSize);
  if (base::read_exact(fd.get(), content.data(), kFileSize) != 0) return std::unexpected("файл ключа не читается");
  if (std::memcmp(content.data(), kMagic.data(), kMagic.size()) != 0) return std::unexpected("файл ключа повреждён");
  return base::SecretKey32(content.span().subspan(kMagic.size()).first<base::SecretKey32::kSize>());
}

// Writes a fresh key under a private temporary name and links it into place,
// so a reader never sees a half-written key and two racing processes agree
// on the one that won.
std::expected<void, std::string> create_key(int dir_fd) {
  std::array<std::uint8_t, 8> suffix{};
  if (auto drawn = base::fill_random(suffix); !drawn) return std::unexpected(drawn.error());
  std::string temp = std::string(kWrappingKeyFileName) + ".new-";
  // Each random byte gives one hex digit from its low four bits: 0x3f becomes "f". Eight bytes
  // make an eight-digit suffix.
  for (auto b : suffix) temp += "0123456789abcdef"[b & 15];

  base::SecretBytes content(kFileSize);
  std::memcpy(content.data(), kMagic.data(), kMagic.size());
  if (auto drawn = base::fill_random(content.span().subspan(kMagic.size())); !drawn) {
    return std::unexpected(drawn.error());
  }
  {
    base::UniqueFd fd(::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected("файл ключа: " + errno_text(errno));
    // The umask can only remove bits from the mode given to openat; fchmod sets exactly 0600. The
    // fsync comes before the link so that the final name does not appear ahead of the content it
    // stands for, even after a crash.
    const bool written = ::fchmod(fd.get(), 0600) == 0 && base::write_all(fd.get(), content.data(), kFileSize) == 0 &&
                         ::fsync(fd.get()) == 0;
    if (!written) {
      // Saved first, since unlinkat may overwrite errno.
      const int err = errno;
      ::unlinkat(dir_fd, temp.c_str(), 0);
      return std::unexpected("файл ключа: " + errno_text(err));
    }
  }
  // Unlike a rename, linkat never replaces an existing file: it fails with EEXIST. That counts as
  // success below, because another process has already put its key there and the caller will read
  // that one.
  const int linked = ::linkat(dir_fd, temp.c_str(), dir_fd, kWrappingKeyFileName, 0);
  const int link_err = errno;
  ::unlinkat(dir_fd, temp.c_str(), 0);
  if (linked != 0 && link_err != EEXIST) return std::unexpected("файл ключа: " + errno_text(link_err));
  ::fsync(dir_fd);
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> default_wrapping_key_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored, as if the variable were unset; otherwise the key's place would
  // depend on the current directory.
  if (config != nullptr && config[0] == '/') return std::filesystem::path(config) / "lumra-secrets";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".config" / "lumra-secrets";
  return std::unexpected("не найдена папка настроек пользователя (нет HOME)");
}

std::expected<base::SecretKey32, std::string> load_or_create_wrapping_key(const std::filesystem::path& dir) {
  if (auto made = ensure_private_dir(dir); !made) return std::unexpected(made.error());
  base::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.valid()) return std::unexpected("папка ключа: " + errno_text(errno));

  // When no file exists, the first round creates one and the second reads it, whether this process
  // or a rival linked it. If it is gone again by then, the loop ends with an error after one more
  // creation.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto key = read_key(dir_fd.get());
    if (!key) return std::unexpected(key.error());
    // The outer result says whether reading worked, the inner optional whether a file was there.
    if (*key) return std::move(**key);
    if (auto created = create_key(dir_fd.get()); !created) return std::unexpected(created.error());
  }
  return std::unexpected("файл ключа не удалось создать");
}

std::expected<base::SecretKey32, std::string> load_wrapping_key(const std::filesystem::path& dir) {
  base::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.valid()) {
    // A missing folder and a missing file give the same text, since either way there is no key.
    // Nothing is created on this path.
    if (errno == ENOENT) return std::unexpected(std::string(kMissingKeyText));
    return std::unexpected("папка ключа: " + errno_text(errno));
  }
  auto key = read_key(dir_fd.get());
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(std::string(kMissingKeyText));
  return std::move(**key);
}

}  // namespace lumra::platform::secrets
