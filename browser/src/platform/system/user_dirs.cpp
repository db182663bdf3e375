/*
 * Asks the xdg-user-dir tool for a folder and accepts its answer only after checking the exit
 * status, the output and the path itself.
 */
#include "platform/system/user_dirs.hpp"

#include <cstdlib>
#include <string_view>

#include "base/text.hpp"

namespace lumra::platform::system {

namespace {

const char* key_of(UserFolder which) {
  switch (which) {
    case UserFolder::downloads:
      return "DOWNLOAD";
    case UserFolder::pictures:
      return "PICTURES";
    case UserFolder::desktop:
      return "DESKTOP";
  }
  // Reached only by a value outside the enumerators.
  return "DOWNLOAD";
}

// "/home/u" and "/home/u/" name the same folder.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Appending an empty part adds the trailing slash where it is missing. The comparison is on text
  // alone, so symbolic links are not resolved.
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

}  // namespace

std::optional<std::filesystem::path> xdg_user_dir(Processes& processes, UserFolder which) {
  auto tool = processes.find_on_path("xdg-user-dir");
  if (!tool) return std::nullopt;
  RunLimits limits{.max_output = 64 * 1024, .timeout = std::chrono::milliseconds(5000), .merge_stderr = false};
  auto result = processes.run(SpawnOptions{.program = *tool, .args = {key_of(which)}}, limits);
  // A truncated answer is refused because the path in it could be cut off.
  if (!result || !result->status.success() || result->truncated) return std::nullopt;
  std::string_view text = result->output;
  text = base::trim_ascii(text.substr(0, text.find('\n')));
  std::filesystem::path folder(text);
  if (text.empty() || !folder.is_absolute()) return std::nullopt;
  const char* home = std::getenv("HOME");
  // With HOME unset or empty there is nothing to compare with, and the folder is accepted.
  if (home && *home && same_folder(folder, home)) return std::nullopt;
  return folder;
}

}  // namespace lumra::platform::system
