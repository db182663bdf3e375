#pragma once

// Files the web engine writes of a profile, found where a test looks.

#include <filesystem>
#include <string>
#include <vector>

namespace lumra::testing {

// Every file of the engine's icon database below `root`.
inline std::vector<std::filesystem::path> icon_databases(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().starts_with("WebpageIcons")) found.push_back(it->path());
  }
  return found;
}

}  // namespace lumra::testing
