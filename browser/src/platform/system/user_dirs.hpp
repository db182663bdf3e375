#pragma once

#include <filesystem>
#include <optional>

#include "platform/system/desktop.hpp"
#include "platform/system/processes.hpp"

namespace lumra::platform::system {

// The folder `xdg-user-dir` names for DOWNLOAD, PICTURES or DESKTOP. None when
// the tool is missing or fails, and when it answers with the home folder
// itself, which is its answer for a folder the user never set.
[[nodiscard]] std::optional<std::filesystem::path> xdg_user_dir(Processes& processes, UserFolder which);

}  // namespace lumra::platform::system
