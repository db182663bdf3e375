#pragma once

#include "platform/system/processes.hpp"

namespace lumra::platform::system {

// Processes on Linux: posix_spawn with an argument vector, every descriptor
// but the three standard ones closed in the child, default signal handling.
class LinuxProcesses final : public Processes {
 public:
  [[nodiscard]] std::expected<std::unique_ptr<ChildProcess>, std::string> spawn(
      const SpawnOptions& options) override;
  [[nodiscard]] std::expected<RunResult, std::string> run(const SpawnOptions& options,
                                                         const RunLimits& limits) override;
  [[nodiscard]] Status start_detached(const SpawnOptions& options) override;
  [[nodiscard]] std::optional<std::filesystem::path> find_on_path(std::string_view name) override;
  [[nodiscard]] std::optional<std::filesystem::path> own_executable() override;
  [[nodiscard]] Status start_self(
      const std::vector<std::string>& args,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& env) override;
};

}  // namespace lumra::platform::system
