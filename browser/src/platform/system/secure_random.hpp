#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace lumra::platform::system {

// The system's secure random source. Any thread.
class SecureRandom {
 public:
  virtual ~SecureRandom() = default;
  [[nodiscard]] virtual std::expected<void, std::string> fill(std::span<std::uint8_t> out) = 0;
};

}  // namespace lumra::platform::system
