#pragma once

// Is the web engine the browser runs on installed? Only looked for on disk:
// loading it would start its threads inside the installer.

#include <filesystem>
#include <string_view>
#include <vector>

#include "setup/setup_env.hpp"

namespace lumra::setup {

inline constexpr std::string_view kEngineLibrary = "libwebkit2gtk-4.1.so.0";
inline constexpr std::string_view kEnginePackage = "libwebkit2gtk-4.1-0";

// LD_LIBRARY_PATH, the folders of /etc/ld.so.conf.d, then the system's
// usual library folders.
[[nodiscard]] std::vector<std::filesystem::path> library_search_dirs(const SetupEnv& env);

[[nodiscard]] bool engine_library_present(const std::vector<std::filesystem::path>& dirs,
                                          std::string_view library = kEngineLibrary);

}  // namespace lumra::setup
