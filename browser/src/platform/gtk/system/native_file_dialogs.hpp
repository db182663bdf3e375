#pragma once

#include "platform/system/file_dialogs.hpp"

namespace lumra::platform::system::gtk {

// GtkFileChooserNative (the desktop portal's dialog where there is one),
// modal to the active window.
class NativeFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) override;
};

}  // namespace lumra::platform::system::gtk
