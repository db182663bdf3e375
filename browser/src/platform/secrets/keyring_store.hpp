#pragma once

#include <expected>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::platform::secrets {

// Whether a Secret Service answers on the session bus. Decided without any
// D-Bus traffic when no session bus is configured, and with one short call
// otherwise, so machines without a desktop keyring fall back at once.
[[nodiscard]] bool keyring_reachable();

// The per-user wrapping key kept in the desktop keyring; a fresh random key
// is stored there the first time.
[[nodiscard]] std::expected<base::SecretKey32, std::string> keyring_load_or_create_key();

// The key kept in the keyring, without creating one.
[[nodiscard]] std::expected<base::SecretKey32, std::string> keyring_load_key();

}  // namespace lumra::platform::secrets
