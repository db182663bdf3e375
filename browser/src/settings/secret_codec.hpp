#pragma once

// Protection of secret settings at rest (the AI key). The settings module
// only needs two operations; the platform's secret service provides them and
// is installed once at start-up. Tests install a fake.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"

namespace lumra::settings {

class SecretCodec {
 public:
  virtual ~SecretCodec() = default;
  // Protected bytes for `plain`, or nothing when protection is unavailable.
  [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> protect(std::string_view plain) = 0;
  // The plain text back, or nothing when the bytes cannot be opened here
  // (another user or machine, a locked keyring, damaged data).
  [[nodiscard]] virtual std::optional<std::string> unprotect(std::span<const std::uint8_t> blob) = 0;
};

// The codec the settings writer and readers use. Until one is installed no
// secret can be protected: a key is then never written in clear (the file
// keeps what it had, or the empty text).
void install_secret_codec(std::shared_ptr<SecretCodec> codec);
[[nodiscard]] std::shared_ptr<SecretCodec> installed_secret_codec();

// The marker that starts a protected value in a file.
inline constexpr std::string_view kProtectedPrefix = "lumra-protected:v1:";

// The text to store for the record's ai_key.
[[nodiscard]] std::string ai_key_for_file(const Settings& settings);

// Sets ai_key (and the record of what the file held) from the stored text:
// a protected value is opened, a plain one (older files) taken as it is, and
// one that cannot be opened leaves the key empty but is kept for writing back.
void ai_key_from_file(Settings& settings, std::string stored);

}  // namespace lumra::settings
