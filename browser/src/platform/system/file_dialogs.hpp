#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumra::platform::system {

// One entry of a dialog's type list, e.g. {"JSON", {"*.json"}}.
struct FileFilter {
  std::string name{};
  std::vector<std::string> patterns{};
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenFileRequest {
  std::string title{};
  std::vector<FileFilter> filters{};
  std::optional<std::filesystem::path> folder{};  // where the dialog starts
};

struct SaveFileRequest {
  std::string title{};
  std::vector<FileFilter> filters{};
  std::string default_name{};
  std::optional<std::filesystem::path> folder{};
};

struct FolderRequest {
  std::string title{};
  std::optional<std::filesystem::path> folder{};
};

// Native dialogs, modal to the main window, on the main thread. Each runs a
// nested main loop while it is open; events are held back meanwhile (see
// NestedLoopGuard). None means the user cancelled or no dialog could be shown.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  [[nodiscard]] virtual std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) = 0;
  // Asks before replacing an existing file.
  [[nodiscard]] virtual std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) = 0;
};

}  // namespace lumra::platform::system
