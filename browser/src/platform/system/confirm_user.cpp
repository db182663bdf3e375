/*
 * Tries the system consent prompt first and falls back to the typed password when consent is
 * cancelled or not available. The reason consent failed is kept for the message shown when no
 * password was typed.
 */
#include "platform/system/confirm_user.hpp"

#include "base/text.hpp"

namespace lumra::platform::system {

std::expected<void, std::string> confirm_windows_user(UserConfirmation& confirmation, const std::string& prompt,
                                                      const std::string& typed_password) {
  std::string consent_text;
  switch (confirmation.request_consent(prompt)) {
    case ConsentResult::verified:
      return {};
    case ConsentResult::cancelled:
      consent_text = "Подтверждение отменено.";
      break;
    case ConsentResult::not_available:
      consent_text = "Подтверждение системы не настроено на этом компьютере.";
      break;
  }
  // Trimming only decides whether anything was typed; a password of blanks alone counts as none
  // and is not checked.
  if (base::trim(typed_password).empty()) {
    return std::unexpected(consent_text + " Введи пароль своей учётной записи в поле подтверждения.");
  }
  auto checked = confirmation.check_password(typed_password);
  if (checked) return {};
  if (checked.error().kind == PasswordCheckError::Kind::no_account) {
    return std::unexpected("Не удалось определить учётную запись пользователя.");
  }
  return std::unexpected("Неверный пароль учётной записи.");
}

}  // namespace lumra::platform::system
