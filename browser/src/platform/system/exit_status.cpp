/*
 * Describes how a process ended, and ends one in steps: ask, wait for the grace time, then kill.
 */
#include <chrono>
#include <string>

#include "platform/system/processes.hpp"

namespace lumra::platform::system {

std::string ExitStatus::describe() const {
  if (code) return "exit code: " + std::to_string(*code);
  if (signal) return "signal: " + std::to_string(*signal);
  return "exit status unknown";
}

ExitStatus end_process(ChildProcess& child, std::chrono::milliseconds grace) {
  if (auto done = child.try_wait()) return *done;
  child.terminate();
  if (auto done = child.wait_for(grace)) return *done;
  // Killing comes first because wait has no time limit.
  child.kill();
  return child.wait();
}

}  // namespace lumra::platform::system
