#pragma once

#include <string>
#include <string_view>

namespace lumra::vault {

// A password's strength as the password panel shows it: 0 (worst) to 4, and
// the label that says why.
struct PasswordRating {
  int score = 0;
  std::string reason;
  friend bool operator==(const PasswordRating&, const PasswordRating&) = default;
};

// Length times the bits per character of the character classes used, with
// common passwords, digits only and one repeated character marked down.
[[nodiscard]] PasswordRating rate_password(std::string_view password);

}  // namespace lumra::vault
