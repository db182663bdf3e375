/*
 * Builds the path of a system fixture from LUMRA_TESTS_DIR, which the build must define.
 */
#pragma once

#include <filesystem>

namespace lumra::testing {

inline std::filesystem::path system_fixture(const std::filesystem::path& relative) {
  return std::filesystem::path(LUMRA_TESTS_DIR) / "fixtures" / "system" / relative;
}

}  // namespace lumra::testing
