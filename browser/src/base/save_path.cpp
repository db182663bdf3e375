/*
 * Picks the folder and the file name for a save. The folder comes from the user-dirs.dirs text
 * below the home folder, with the home folder and then the working directory as fallbacks. The
 * name comes from the clock, and an exclusive create reserves it on disk before it is handed out.
 * Folder errors are not reported here: they surface when the caller writes to the returned path.
 */
#include "base/save_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/env_config.hpp"
#include "base/text.hpp"

namespace lumra::base {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHomePrefix = "$HOME";
// Far beyond any real burst of saves in one second; only a folder that
// reports every name as taken gets here.
constexpr int kMaxCandidates = 100'000;

enum class Claim { created, taken, failed };

Claim claim(const fs::path& path) {
  // O_EXCL makes the test for an existing name and the creation one atomic step, so two processes
  // cannot both claim it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Claim::created;
  }
  return errno == EEXIST ? Claim::taken : Claim::failed;
}

// With seconds 1700000000 and "png", n = 1 gives "lumra-1700000000.png" and n = 2 gives
// "lumra-1700000000-2.png".
std::string candidate_name(std::uint64_t seconds, int n, std::string_view extension) {
  std::string name = "lumra-" + std::to_string(seconds);
  if (n > 1) name += "-" + std::to_string(n);
  return name + "." + std::string(extension);
}

}  // namespace

std::optional<fs::path> xdg_download_dir(std::string_view user_dirs_text, const fs::path& home) {
  return xdg_user_dir(user_dirs_text, "DOWNLOAD", home);
}

std::optional<fs::path> xdg_user_dir(std::string_view user_dirs_text, std::string_view name, const fs::path& home) {
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  // The last usable line wins; a later malformed or relative one leaves the earlier result in
  // place.
  std::optional<fs::path> found;
  while (!user_dirs_text.empty()) {
    const auto eol = user_dirs_text.find('\n');
    std::string_view line = trim_ascii(user_dirs_text.substr(0, eol));
    user_dirs_text = eol == std::string_view::npos ? std::string_view() : user_dirs_text.substr(eol + 1);
    if (!line.starts_with(key)) continue;
    std::string_view value = line.substr(key.size());
    // The length test comes first because a lone quote both starts and ends with a quote, and
    // size() - 2 would then wrap around.
    if (value.size() < 2 || !value.starts_with('"') || !value.ends_with('"')) continue;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with(kHomePrefix)) {
      // Leading slashes must go, since joining a path with an absolute one discards the left side:
      // "$HOME/Downloads" has to become home / "Downloads", not "/Downloads".
      std::string_view below = value.substr(kHomePrefix.size());
      while (below.starts_with('/')) below.remove_prefix(1);
      found = (home / std::string(below)).lexically_normal();
    } else if (value.starts_with('/')) {
      found = fs::path(std::string(value)).lexically_normal();
    }
  }
  // The home folder itself is how the file says "no Downloads folder".
  if (found && (*found == home.lexically_normal() || *found == (home / "").lexically_normal())) return std::nullopt;
  return found;
}

fs::path app_downloads_dir_in(const std::optional<fs::path>& downloads, const std::optional<fs::path>& home) {
  const fs::path base = downloads ? *downloads : home ? *home : fs::path(".");
  const fs::path dir = base / kAppDownloadsFolder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

fs::path app_downloads_dir() {
  const auto& home_text = process_env().home;
  // Without a home folder there is no user-dirs.dirs to look up, and the result is "./LUMRA".
  if (!home_text || home_text->empty()) return app_downloads_dir_in(std::nullopt, std::nullopt);
  const fs::path home(*home_text);
  std::optional<fs::path> downloads;
  if (auto text = read_file(home / ".config" / "user-dirs.dirs", 1 << 16)) downloads = xdg_download_dir(*text, home);
  return app_downloads_dir_in(downloads, home);
}

fs::path app_pictures_dir() {
  const auto& home_text = process_env().home;
  std::optional<fs::path> home;
  if (home_text && !home_text->empty()) home = fs::path(*home_text);
  std::optional<fs::path> pictures;
  if (home) {
    if (auto text = read_file(*home / ".config" / "user-dirs.dirs", 1 << 16)) pictures = xdg_user_dir(*text, "PICTURES", *home);
  }
  return app_downloads_dir_in(pictures, home);
}

fs::path unique_save_path(const fs::path& folder, std::string_view extension, const Clock& clock) {
  const fs::path first = folder / candidate_name(clock.unix_seconds(), 1, extension);
  fs::path candidate = first;
  // Here n is the suffix of the next candidate, not of the one being claimed. If "lumra-100.png"
  // is taken and the clock has moved to 101, the next try is "lumra-101-2.png".
  for (int n = 2; n <= kMaxCandidates; ++n) {
    switch (claim(candidate)) {
      case Claim::created:
        return candidate;
      case Claim::failed:
        return first;
      case Claim::taken:
        break;
    }
    // The clock is read again, as a later second frees the plain name's
    // counterpart; the counter keeps growing all the same.
    candidate = folder / candidate_name(clock.unix_seconds(), n, extension);
  }
  return candidate;
}

}  // namespace lumra::base
