#pragma once

#include <expected>
#include <string>

namespace lumra::platform::system {

enum class ConsentResult { verified, cancelled, not_available };

struct PasswordCheckError {
  enum class Kind { wrong_password, no_account, failed };
  Kind kind = Kind::failed;
  std::string detail{};  // never holds the password
};

// Makes sure the person at the keyboard is the signed-in user. Main thread;
// both calls may block.
class UserConfirmation {
 public:
  virtual ~UserConfirmation() = default;

  // A system consent prompt (biometrics and the like) showing `prompt`.
  [[nodiscard]] virtual ConsentResult request_consent(const std::string& prompt) = 0;
  // The password of the account this process runs as, exactly as typed.
  [[nodiscard]] virtual std::expected<void, PasswordCheckError> check_password(const std::string& password) = 0;
};

}  // namespace lumra::platform::system
