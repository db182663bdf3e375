#pragma once

#include <expected>
#include <string>

#include "platform/system/user_confirmation.hpp"

namespace lumra::platform::system {

// Confirms the signed-in user before saved passwords are shown or exported:
// the consent prompt first, else the password typed beforehand (checked
// exactly as typed). The error text is shown to the user unchanged.
[[nodiscard]] std::expected<void, std::string> confirm_windows_user(UserConfirmation& confirmation,
                                                                   const std::string& prompt,
                                                                   const std::string& typed_password);

}  // namespace lumra::platform::system
