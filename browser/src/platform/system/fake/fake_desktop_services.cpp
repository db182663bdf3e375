#include "platform/system/fake/fake_desktop_services.hpp"

#include "platform/system/nested_loop_guard.hpp"

namespace lumra::platform::system::fake {

std::optional<std::string> FakeClipboard::read_text() {
  NestedLoopGuard nested;
  ++reads;
  // Runs before the text is looked at, so a callback that changes it decides what this read
  // returns.
  if (while_reading) while_reading();
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool FakeClipboard::write_text(const std::string& value) {
  if (value.empty() || refuse_writes) return false;
  text = value;
  return true;
}

std::optional<std::filesystem::path> FakeFileDialogs::answer() {
  NestedLoopGuard nested;
  if (while_open) while_open();
  // An empty queue and a queued empty optional both read as a cancelled dialog; only the latter
  // uses up an entry.
  if (answers.empty()) return std::nullopt;
  auto next = answers.front();
  answers.pop_front();
  return next;
}

std::optional<std::filesystem::path> FakeFileDialogs::open_file(const OpenFileRequest& request) {
  open_requests.push_back(request);
  return answer();
}

std::optional<std::filesystem::path> FakeFileDialogs::save_file(const SaveFileRequest& request) {
  save_requests.push_back(request);
  return answer();
}

std::optional<std::filesystem::path> FakeFileDialogs::choose_folder(const FolderRequest& request) {
  folder_requests.push_back(request);
  return answer();
}

Status FakeDesktop::open_url(const std::string& url) {
  // A failing call records nothing, so the lists hold only launches that succeeded.
  if (failure) return std::unexpected(PlatformError::failure(*failure));
  opened_urls.push_back(url);
  return {};
}

Status FakeDesktop::open_path(const std::filesystem::path& path) {
  if (failure) return std::unexpected(PlatformError::failure(*failure));
  opened_paths.push_back(path);
  return {};
}

Status FakeDesktop::show_in_folder(const std::filesystem::path& file) {
  if (failure) return std::unexpected(PlatformError::failure(*failure));
  if (no_file_manager) {
    // For /a/b.txt this records /a among the opened paths and leaves shown_files alone.
    opened_paths.push_back(file.parent_path());
  } else {
    shown_files.push_back(file);
  }
  return {};
}

std::optional<std::filesystem::path> FakeDesktop::user_folder(UserFolder which) {
  auto found = folders.find(which);
  if (found == folders.end()) return std::nullopt;
  return found->second;
}

}  // namespace lumra::platform::system::fake
