#pragma once

// Readers of the /proc file system. Each takes the folder that stands for
// /proc, so tests can point them at fixture folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/system_figures.hpp"

namespace lumra::platform::system {

struct ProcStat {
  int ppid = 0;
  std::uint64_t user_ticks = 0;
  std::uint64_t system_ticks = 0;
};

// MemTotal and MemAvailable of "meminfo".
[[nodiscard]] std::optional<MemoryStatus> read_meminfo(const std::filesystem::path& proc_root);
// The parent and the processor times of "<pid>/stat".
[[nodiscard]] std::optional<ProcStat> read_proc_stat(const std::filesystem::path& proc_root, int pid);
// Resident private memory: Private_Clean + Private_Dirty of "<pid>/smaps_rollup",
// else RssAnon of "<pid>/status"; 0 when neither can be read.
[[nodiscard]] std::uint64_t read_private_bytes(const std::filesystem::path& proc_root, int pid);
// Both figures; processor time in 100-nanosecond units.
[[nodiscard]] ProcessUsage read_process_usage(const std::filesystem::path& proc_root, int pid,
                                              long ticks_per_second);
// `root_pid` first, then its descendants, breadth first.
[[nodiscard]] std::vector<int> read_process_tree(const std::filesystem::path& proc_root, int root_pid);
// File name of "<pid>/exe" (else "<pid>/comm"), ASCII lower-cased.
[[nodiscard]] std::string read_image_name(const std::filesystem::path& proc_root, int pid);

}  // namespace lumra::platform::system
