#pragma once

#include <expected>
#include <string>

#include "base/crypto_secret.hpp"

namespace lumra::platform::secrets {

// Whether a Secret Service answers on the session bus: one that runs, or,
// with allow_activation, one the bus would start. Decided without any D-Bus
// traffic when no session bus is configured, and with short calls
// otherwise, so machines without a desktop keyring fall back at once.
[[nodiscard]] bool keyring_reachable(bool allow_activation = false);

// The per-user wrapping key kept in the desktop keyring; a fresh random key
// is stored there the first time.
[[nodiscard]] std::expected<base::SecretKey32, std::string> keyring_load_or_create_key();

// The key kept in the keyring, without creating one. A blob that names the
// keyring needs it, so this may have the bus start the Secret Service.
[[nodiscard]] std::expected<base::SecretKey32, std::string> keyring_load_key();

// Drops libsecret's cached service connection (tests that stop their bus).
void keyring_release();

}  // namespace lumra::platform::secrets
