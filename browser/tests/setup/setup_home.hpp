#pragma once

// A temporary HOME for the installer's core: the environment it sees is
// built by hand, never taken from the test process.

#include <filesystem>
#include <map>
#include <string>

#include "setup/setup_env.hpp"
#include "support/temp_dir.hpp"

namespace lumra::testing {

// write_file with the missing folders made first.
inline void put_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, content);
}

struct SetupHome {
  TempDir root;
  std::map<std::string, std::string> vars;

  SetupHome() {
    std::filesystem::create_directories(home() / "Desktop");
    vars["HOME"] = home().string();
  }

  [[nodiscard]] std::filesystem::path home() const { return root.path() / "home"; }
  [[nodiscard]] std::filesystem::path share() const { return home() / ".local" / "share"; }
  [[nodiscard]] std::filesystem::path data_dir() const { return share() / "Lumra"; }

  [[nodiscard]] setup::SetupEnv env() const {
    setup::SetupEnv env;
    env.home = home().string();
    auto copy = vars;
    env.lookup = [copy](std::string_view name) -> std::optional<std::string> {
      auto it = copy.find(std::string(name));
      if (it == copy.end()) return std::nullopt;
      return it->second;
    };
    return env;
  }
};

}  // namespace lumra::testing
