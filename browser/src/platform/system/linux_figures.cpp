/*
 * Hands the configured roots to the readers of /proc and sysfs; the own pid, the processor count
 * and the clock rate come straight from the system, whatever the roots are.
 */
#include "platform/system/linux_figures.hpp"

#include <unistd.h>

#include "platform/system/power_supply.hpp"
#include "platform/system/proc_reader.hpp"

namespace lumra::platform::system {

LinuxFigures::LinuxFigures(FigureSources sources)
    : sources_(std::move(sources)), ticks_per_second_(::sysconf(_SC_CLK_TCK)) {}

std::optional<MemoryStatus> LinuxFigures::memory() { return read_meminfo(sources_.proc_root); }

int LinuxFigures::own_pid() { return static_cast<int>(::getpid()); }

std::vector<int> LinuxFigures::process_tree() { return read_process_tree(sources_.proc_root, own_pid()); }

ProcessUsage LinuxFigures::process_usage(int pid) {
  // Zero and negative numbers name no single process, so nothing is read for them.
  if (pid <= 0) return {};
  return read_process_usage(sources_.proc_root, pid, ticks_per_second_);
}

std::string LinuxFigures::process_image_name(int pid) {
  if (pid <= 0) return {};
  return read_image_name(sources_.proc_root, pid);
}

unsigned LinuxFigures::logical_processors() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; callers get at least 1 and may divide by it.
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

PowerStatus LinuxFigures::power() { return read_power_status(sources_.supply_root, sources_.platform_profile); }

SessionLock LinuxFigures::session_lock() {
  // Without a hook the answer is unknown, not unlocked.
  return sources_.session_lock ? sources_.session_lock() : SessionLock::unknown;
}

}  // namespace lumra::platform::system
