#pragma once

#include <filesystem>
#include <string>

namespace lumra::platform::system {

// "file://" and the absolute path with every byte outside the unreserved
// set and "/" percent-encoded, so blanks, "#", "?" and "%" in names survive.
[[nodiscard]] std::string file_uri(const std::filesystem::path& absolute);

}  // namespace lumra::platform::system
