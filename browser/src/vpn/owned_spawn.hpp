#pragma once

// Starts a child program that cannot outlive this process: however the
// program ends (a kill -9 included), the kernel kills the child with it.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace lumra::vpn {

// Starts `program` with `args` (after its own name), the standard streams
// on /dev/null and none of this process's other descriptors, as the leader
// of a process group of its own. The pid, or the reason it could not start.
[[nodiscard]] std::expected<int, std::string> spawn_owned_child(const std::filesystem::path& program,
                                                                const std::vector<std::string>& args);

}  // namespace lumra::vpn
