#pragma once

// Inside platform/system only: the posix_spawn step shared by spawn, run and
// start_detached.

#include <expected>
#include <string>

#include "platform/system/processes.hpp"

namespace lumra::platform::system::detail {

enum class Output { none, pipe, pipe_with_errors };

struct Launched {
  int pid = -1;
  int output_fd = -1;  // read end when output was asked for, else -1
};

[[nodiscard]] std::expected<Launched, std::string> launch(const SpawnOptions& options, Output output,
                                                          bool new_session);

// The status of a reaped child from waitpid's word.
ExitStatus status_from_wait(int word);

}  // namespace lumra::platform::system::detail
