#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumra::platform::system {

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  friend bool operator==(const MemoryStatus&, const MemoryStatus&) = default;
};

// One process's figures; each is 0 when it cannot be read.
struct ProcessUsage {
  std::uint64_t private_bytes = 0;  // resident memory of its own (not shared)
  std::uint64_t cpu_time = 0;       // user + system time, 100-nanosecond units
  friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// The numbers are those the core stores as its power source.
enum class PowerSource : std::uint8_t { battery = 0, mains = 1, unknown = 2 };

struct PowerStatus {
  PowerSource source = PowerSource::unknown;  // unknown also when there is no battery
  std::optional<std::uint32_t> battery_percent{};
  std::optional<bool> power_saver{};  // none when the system does not say
  friend bool operator==(const PowerStatus&, const PowerStatus&) = default;
};

enum class SessionLock { unlocked, locked, unknown };

// Figures of the machine and of our processes. Any thread, except
// session_lock (main thread).
class SystemFigures {
 public:
  virtual ~SystemFigures() = default;

  [[nodiscard]] virtual std::optional<MemoryStatus> memory() = 0;
  [[nodiscard]] virtual int own_pid() = 0;
  // Our own process first, then every process below it (the engine's web,
  // network and GPU processes), each once.
  [[nodiscard]] virtual std::vector<int> process_tree() = 0;
  [[nodiscard]] virtual ProcessUsage process_usage(int pid) = 0;
  // The file name of the process's program, ASCII lower-cased; empty when it
  // cannot be read.
  [[nodiscard]] virtual std::string process_image_name(int pid) = 0;
  [[nodiscard]] virtual unsigned logical_processors() = 0;  // at least 1
  [[nodiscard]] virtual PowerStatus power() = 0;
  // Unknown when nobody answers the question.
  [[nodiscard]] virtual SessionLock session_lock() = 0;
};

}  // namespace lumra::platform::system
