#pragma once

#include "platform/system/secure_random.hpp"

namespace lumra::platform::system {

// The kernel's generator (getrandom), which blocks only until it is seeded
// at boot.
class OsRandom final : public SecureRandom {
 public:
  [[nodiscard]] std::expected<void, std::string> fill(std::span<std::uint8_t> out) override;
};

}  // namespace lumra::platform::system
