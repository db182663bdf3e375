#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/system/desktop.hpp"
#include "platform/system/processes.hpp"

namespace lumra::platform::system {

// What the toolkit side does for LinuxDesktop; each gets a checked URI.
struct DesktopHooks {
  // Launch the default application for the URI.
  std::function<Status(const std::string& uri)> open_uri{};
  // Ask the file manager to show the item selected (FileManager1.ShowItems).
  std::function<Status(const std::string& file_uri)> show_item{};
};

// The desktop on Linux: checks and URIs here, launching through the hooks,
// known folders from xdg-user-dir.
class LinuxDesktop final : public Desktop {
 public:
  LinuxDesktop(std::unique_ptr<Processes> processes, DesktopHooks hooks);

  Status open_url(const std::string& url) override;
  Status open_path(const std::filesystem::path& path) override;
  Status show_in_folder(const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> user_folder(UserFolder which) override;

 private:
  Status launch(const std::string& uri);

  std::unique_ptr<Processes> processes_;
  DesktopHooks hooks_;
};

}  // namespace lumra::platform::system
