#pragma once

#include <expected>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::vault {

// A new vault's data key: 32 bytes from the secure random source.
[[nodiscard]] std::expected<base::SecretKey32, std::string> new_data_key();

}  // namespace lumra::vault
