/*
 * Chooses and prepares the user's runtime folder from values read out of the environment
 * beforehand. The XDG location is tried first and the temporary one is the fallback; both must
 * pass the same ownership and mode checks. If both fail, the error text names both reasons.
 */
#include "main/instance/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumra::instance {
namespace {

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

RuntimeDirSources runtime_dir_sources_from_env() {
  RuntimeDirSources sources;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) sources.xdg_runtime_dir = xdg;
  const char* tmp = std::getenv("TMPDIR");
  // An empty or relative TMPDIR counts as unset, so the folder does not depend on the working
  // directory.
  sources.temp_base = (tmp && *tmp == '/') ? tmp : "/tmp";
  sources.uid = ::geteuid();
  return sources;
}

std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir, uid_t uid) {
  // An existing entry is not an error here; the checks below apply to it just as to a new folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(dir.string() + ": " + errno_text(errno));
  }
  struct stat st {};
  // lstat does not follow a link in the last component, so a link fails the folder test even when
  // it points to a folder.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(dir.string() + ": " + errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + ": не папка");
  if (st.st_uid != uid) {
    return std::unexpected(dir.string() + ": папка принадлежит другому пользователю (uid " +
                           std::to_string(st.st_uid) + ")");
  }
  // Only group and other bits cause a change: 0755 becomes 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(dir.string() + ": " + errno_text(errno));
  }
  return {};
}

std::expected<std::filesystem::path, std::string> ensure_runtime_dir(const RuntimeDirSources& sources) {
  std::string xdg_error;
  if (sources.xdg_runtime_dir && !sources.xdg_runtime_dir->empty() &&
      sources.xdg_runtime_dir->front() == '/') {
    const std::filesystem::path dir = std::filesystem::path(*sources.xdg_runtime_dir) / "lumra";
    auto ready = ensure_private_dir(dir, sources.uid);
    if (ready) return dir;
    xdg_error = ready.error() + "; ";
  }
  const std::filesystem::path dir = sources.temp_base / ("lumra-" + std::to_string(sources.uid));
  auto ready = ensure_private_dir(dir, sources.uid);
  if (!ready) return std::unexpected(xdg_error + ready.error());
  return dir;
}

}  // namespace lumra::instance
