/*
 * Fills a userscripts folder with its starter files, leaving names already taken as they are.
 */
#include "app/seed_files.hpp"

#include <system_error>

#include "assets/assets.hpp"
#include "base/atomic_file.hpp"

namespace lumra::app {

void seed_userscripts_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::pair<const char*, std::string_view> files[] = {
      {"README.txt", assets::kSeedReadme},
      {"music-region.js", assets::kSeedMusicRegion},
      {"music-background.js", assets::kSeedMusicBackground},
  };
  // Each file is checked on its own, so a deleted one comes back on the next call while its edited
  // neighbours stay untouched.
  for (const auto& [name, asset] : files) {
    const auto target = folder / name;
    // symlink_status: a dangling link is a name that exists too.
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) continue;
    (void)base::write_file_atomic(target, assets::get(asset), base::AtomicWriteOptions{}.with_flush(false));
  }
}

}  // namespace lumra::app
