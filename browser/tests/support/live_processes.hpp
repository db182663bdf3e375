#pragma once

// Programs a test started, found on this machine by what they were given:
// a child of the program under test (Tor, say) gets paths inside the
// test's own folder, so it is told apart from other runs' processes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace lumra::testing {

// True while `pid` runs; a zombie has ended.
[[nodiscard]] bool process_alive(pid_t pid);
// Live processes whose command line names something inside `folder`.
[[nodiscard]] std::vector<pid_t> processes_naming(const std::filesystem::path& folder);
// The processes naming `folder` that are still alive after waiting up to
// `limit` for them to end: a process killed with its group is torn down by
// the kernel a moment after its leader was reaped, later on a loaded machine.
[[nodiscard]] std::vector<pid_t> processes_naming_after(const std::filesystem::path& folder,
                                                        std::chrono::milliseconds limit);
// A test's last check: the processes that still name `folder`, each killed
// so a failing test leaves nothing running behind it.
[[nodiscard]] std::vector<pid_t> end_leftovers(const std::filesystem::path& folder);

}  // namespace lumra::testing
