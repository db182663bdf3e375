/*
 * Resolves a bare program name to a file by walking the entries of a PATH text, and finds the
 * running program through its /proc link. The files are only examined, not opened or started, so a
 * result can be out of date by the time it is used.
 */
#include "platform/system/program_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace lumra::platform::system {

namespace {

bool is_bare_name(std::string_view name) {
  // A NUL inside the name would cut the path short at c_str(), and another file would be tested.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info {};
  // stat follows links, so a link to a program counts. Folders must be ruled out here, as they
  // often carry the execute bit too.
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(candidate.c_str(), X_OK) == 0;
}

std::string default_path() {
  std::string value(256, '\0');
  std::size_t needed = ::confstr(_CS_PATH, value.data(), value.size());
  if (needed == 0) return "/usr/bin:/bin";
  if (needed > value.size()) {
    value.resize(needed);
    ::confstr(_CS_PATH, value.data(), value.size());
  }
  // confstr counts the closing NUL, which must not stay in the string.
  value.resize(needed - 1);
  return value;
}

}  // namespace

std::optional<std::filesystem::path> find_program_in(std::string_view path_value, std::string_view name) {
  if (!is_bare_name(name)) return std::nullopt;
  while (true) {
    std::size_t colon = path_value.find(':');
    std::string_view entry = path_value.substr(0, colon);
    // An empty or relative entry names the current folder (or one below it),
    // where anybody may have dropped a program of that name.
    if (!entry.empty() && entry.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(entry) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    // The last entry has no colon after it: "/a::/b" is tried as "/a", an empty entry, then "/b".
    if (colon == std::string_view::npos) return std::nullopt;
    path_value.remove_prefix(colon + 1);
  }
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const char* value = std::getenv("PATH");
  // A PATH that is set but empty does not get the default list and finds nothing.
  return find_program_in(value ? std::string(value) : default_path(), name);
}

std::optional<std::filesystem::path> own_executable_path() {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || target.empty()) return std::nullopt;
  return target;
}

}  // namespace lumra::platform::system
