#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumra::platform::system {

// An executable regular file called `name` in the folders of `path_value`
// (a PATH text), first match wins. Empty and relative entries, which would
// mean the current folder, are skipped; a name with a "/" finds nothing.
[[nodiscard]] std::optional<std::filesystem::path> find_program_in(std::string_view path_value,
                                                                   std::string_view name);

// The same over this process's PATH (the system's default list when unset).
[[nodiscard]] std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

// This program's own file, from /proc/self/exe.
[[nodiscard]] std::optional<std::filesystem::path> own_executable_path();

}  // namespace lumra::platform::system
