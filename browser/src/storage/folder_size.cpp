/*
 * Adds up file sizes below folders, keeping file-system errors in error codes. dir_size walks one
 * tree, and webview_data_size sums it over the profile's web folder and the matching folders of
 * the data root. A listing error ends a walk with the sum so far.
 */
#include "storage/folder_size.hpp"

#include <limits>
#include <string>
#include <system_error>

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

// Tests before adding, since a + b could wrap: with a = max - 5 and b = 9, 9 is over the 5 left
// and the result is max.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool is_real_folder(const fs::directory_entry& entry) {
  // is_directory follows links, so the second test is what rejects a link to a folder.
  std::error_code ec;
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

}  // namespace

std::uint64_t dir_size(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  // The iterator itself never follows a link into a folder (no
  // follow_directory_symlink); links count with their own size.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    const fs::file_status st = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_regular_file(st)) {
      const auto size = it->file_size(entry_ec);
      if (!entry_ec) total = add(total, size);
    } else if (fs::is_symlink(st)) {
      // A link's size is the length of its target path: one to "/home/u" adds 7.
      total = add(total, fs::read_symlink(it->path(), entry_ec).native().size());
    }
  }
  return total;
}

std::uint64_t webview_data_size(const fs::path& profile_folder, const fs::path& data_root) {
  std::uint64_t total = dir_size(profile_folder / "webview");
  std::error_code ec;
  for (fs::directory_iterator it(data_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The prefix is 14 characters long, so a folder named exactly "webview-music-" counts too.
    if (name.size() >= 14 && name.starts_with("webview-music-") && is_real_folder(*it)) {
      total = add(total, dir_size(it->path()));
    }
  }
  return total;
}

}  // namespace lumra::storage
