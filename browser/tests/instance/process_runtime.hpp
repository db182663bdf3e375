#pragma once

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace lumra::instance::testing {

// The process-wide lock outlives any one test, so every test of this
// program that uses it shares one runtime folder ($XDG_RUNTIME_DIR), made on
// first use and kept until the program ends.
inline const std::filesystem::path& process_runtime_dir() {
  static const lumra::testing::TempDir dir;
  static const bool set = ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1) == 0;
  (void)set;
  return dir.path();
}

}  // namespace lumra::instance::testing
