#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/user_confirmation.hpp"

namespace lumra::platform::system {

// The PAM service the program installs in /etc/pam.d (browser/assets/pam).
inline constexpr const char* kPamService = "lumra";

struct PamOptions {
  std::string service = kPamService;
  // A folder to read the service file from instead of /etc/pam.d (tests).
  std::optional<std::filesystem::path> config_dir{};
};

// Checks the password of the account this process runs as (from its uid,
// never from the environment) through PAM. There is no consent prompt.
class PamConfirmation final : public UserConfirmation {
 public:
  explicit PamConfirmation(PamOptions options = {});

  ConsentResult request_consent(const std::string& prompt) override;
  std::expected<void, PasswordCheckError> check_password(const std::string& password) override;

 private:
  PamOptions options_;
};

// The account name of the process's real uid; none when it has no entry.
[[nodiscard]] std::optional<std::string> current_account_name();

}  // namespace lumra::platform::system
