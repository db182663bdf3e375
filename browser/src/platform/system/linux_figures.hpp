/*
 * Declares figures read from files under replaceable roots; the sources are fixed when the object
 * is made.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/system/system_figures.hpp"

namespace lumra::platform::system {

// Each member has its own default, so a caller can replace one source and keep the rest.
struct FigureSources {
  std::filesystem::path proc_root = "/proc";
  std::filesystem::path supply_root = "/sys/class/power_supply";
  // None skips the profile, and the power saver field keeps its default.
  std::optional<std::filesystem::path> platform_profile = "/sys/firmware/acpi/platform_profile";
  // Whether the session is locked; the GTK backend supplies logind's answer.
  std::function<SessionLock()> session_lock{};
};

// Figures from /proc and sysfs.
class LinuxFigures final : public SystemFigures {
 public:
  explicit LinuxFigures(FigureSources sources = {});

  std::optional<MemoryStatus> memory() override;
  int own_pid() override;
  std::vector<int> process_tree() override;
  ProcessUsage process_usage(int pid) override;
  std::string process_image_name(int pid) override;
  unsigned logical_processors() override;
  PowerStatus power() override;
  SessionLock session_lock() override;

 private:
  FigureSources sources_;
  // Read once at construction and passed along with each process_usage read.
  long ticks_per_second_;
};

}  // namespace lumra::platform::system
