#pragma once

#include <filesystem>

namespace lumra::testing {

inline std::filesystem::path system_fixture(const std::filesystem::path& relative) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "system" / relative;
}

}  // namespace lumra::testing
