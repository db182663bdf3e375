/*
 * Opens web addresses, files and folders through the hooks, after checking them here. A web
 * address goes on unchanged once its scheme and characters are accepted; a path must exist and is
 * made absolute, then turned into a file URI. Both end in launch, which is also the fallback of
 * show_in_folder.
 */
#include "platform/system/linux_desktop.hpp"

#include <system_error>

#include "base/text.hpp"
#include "platform/system/file_uri.hpp"
#include "platform/system/user_dirs.hpp"

namespace lumra::platform::system {

namespace {

bool is_web_address(const std::string& url) {
  if (!base::starts_with_ignore_ascii_case(url, "http://") && !base::starts_with_ignore_ascii_case(url, "https://")) {
    return false;
  }
  // Blanks and control characters would let one text pass as several.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::expected<std::filesystem::path, PlatformError> existing_absolute(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(PlatformError::failure("no path given"));
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return std::unexpected(PlatformError::failure(error.message()));
  // With the error code exists does not throw; a path that cannot be examined counts as absent.
  if (!std::filesystem::exists(full, error)) {
    return std::unexpected(PlatformError::failure("nothing at " + full.native()));
  }
  // Works on the text alone and resolves no links: "/a/./b/../c" becomes "/a/c".
  return full.lexically_normal();
}

}  // namespace

LinuxDesktop::LinuxDesktop(std::unique_ptr<Processes> processes, DesktopHooks hooks)
    : processes_(std::move(processes)), hooks_(std::move(hooks)) {}

Status LinuxDesktop::launch(const std::string& uri) {
  // Calling an empty std::function would throw, so an unset hook becomes an ordinary error.
  if (!hooks_.open_uri) return std::unexpected(PlatformError::not_supported("no application launcher"));
  return hooks_.open_uri(uri);
}

Status LinuxDesktop::open_url(const std::string& url) {
  if (!is_web_address(url)) return std::unexpected(PlatformError::failure("not a web address"));
  return launch(url);
}

Status LinuxDesktop::open_path(const std::filesystem::path& path) {
  auto full = existing_absolute(path);
  if (!full) return std::unexpected(full.error());
  return launch(file_uri(*full));
}

Status LinuxDesktop::show_in_folder(const std::filesystem::path& file) {
  auto full = existing_absolute(file);
  if (!full) return std::unexpected(full.error());
  if (hooks_.show_item && hooks_.show_item(file_uri(*full))) return {};
  // No file manager took the call: the folder at least.
  return launch(file_uri(full->parent_path()));
}

std::optional<std::filesystem::path> LinuxDesktop::user_folder(UserFolder which) {
  return xdg_user_dir(*processes_, which);
}

}  // namespace lumra::platform::system
