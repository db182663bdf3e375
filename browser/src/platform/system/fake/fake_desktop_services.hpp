#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/clipboard.hpp"
#include "platform/system/desktop.hpp"
#include "platform/system/file_dialogs.hpp"

namespace lumra::platform::system::fake {

// A clipboard in memory. Reads run inside a NestedLoopGuard, as the real one
// spins a nested loop; `while_reading` runs there (to post events meanwhile).
class FakeClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;

  std::optional<std::string> text{};
  bool refuse_writes = false;
  std::function<void()> while_reading{};
  int reads = 0;
};

// Dialogs answered from a queue (none when it is empty: the user cancelled).
// Each runs inside a NestedLoopGuard; `while_open` runs there.
class FakeFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) override;

  std::deque<std::optional<std::filesystem::path>> answers{};
  std::function<void()> while_open{};
  std::vector<OpenFileRequest> open_requests{};
  std::vector<SaveFileRequest> save_requests{};
  std::vector<FolderRequest> folder_requests{};

 private:
  std::optional<std::filesystem::path> answer();
};

// Records what would be opened. A set `failure` makes every launch fail with
// it; `no_file_manager` makes show_in_folder open the folder instead.
class FakeDesktop final : public Desktop {
 public:
  Status open_url(const std::string& url) override;
  Status open_path(const std::filesystem::path& path) override;
  Status show_in_folder(const std::filesystem::path& file) override;
  std::optional<std::filesystem::path> user_folder(UserFolder which) override;

  std::optional<std::string> failure{};
  bool no_file_manager = false;
  std::map<UserFolder, std::filesystem::path> folders{};
  std::vector<std::string> opened_urls{};
  std::vector<std::filesystem::path> opened_paths{};
  std::vector<std::filesystem::path> shown_files{};
};

}  // namespace lumra::platform::system::fake
