#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.hpp"

namespace lumra::platform::system {

enum class UserFolder { downloads, pictures, desktop };

// The user's desktop: default applications, the file manager, known folders.
// Main thread.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // An http or https address in the default browser; other schemes are
  // refused (an address from a page must not start arbitrary handlers).
  [[nodiscard]] virtual Status open_url(const std::string& url) = 0;
  // A file with its default application, or a folder in the file manager.
  // Fails when nothing exists at the path.
  [[nodiscard]] virtual Status open_path(const std::filesystem::path& path) = 0;
  // The file manager with the file selected; when no file manager offers
  // that, its folder opened.
  [[nodiscard]] virtual Status show_in_folder(const std::filesystem::path& file) = 0;
  // None when the system names no such folder.
  [[nodiscard]] virtual std::optional<std::filesystem::path> user_folder(UserFolder which) = 0;
};

}  // namespace lumra::platform::system
