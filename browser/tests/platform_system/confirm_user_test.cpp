/*
 * Runs the user confirmation through a table of cases, each with a scripted answer from the system
 * prompt, a typed password and the expected outcome. The system prompt comes first and its success
 * settles the matter; otherwise the typed password decides. The fake records the prompts shown and
 * passwords checked, so the tests can also tell how a result was reached.
 */
#include "platform/system/confirm_user.hpp"

#include <gtest/gtest.h>

#include "platform/system/fake/fake_machine.hpp"

namespace lumra::platform::system {
namespace {

struct ConfirmCase {
  const char* name;
  ConsentResult consent;
  bool account_known;
  std::string typed;
  std::optional<std::string> error;  // none: confirmed
  // Independent of the outcome: "no_account" fails after a check, while the cases with nothing
  // typed fail without one.
  bool password_checked;
};

class ConfirmUser : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmUser, ConsentThenPassword) {
  const auto& c = GetParam();
  fake::FakeConfirmation confirmation;
  confirmation.consent = c.consent;
  confirmation.account_known = c.account_known;
  // Blanks on both sides, so code that trimmed the typed text would fail the matching cases.
  confirmation.password = " secret ";
  auto result = confirm_windows_user(confirmation, "Показать пароль", c.typed);
  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
  } else {
    EXPECT_TRUE(result);
  }
  // The prompt appears exactly once in every case, with the caller's own text, even when the
  // consent turns out to be unavailable.
  EXPECT_EQ(confirmation.prompts, (std::vector<std::string>{"Показать пароль"}));
  EXPECT_EQ(!confirmation.checked.empty(), c.password_checked);
  // Checked exactly as typed, blanks included.
  if (c.password_checked) {
    EXPECT_EQ(confirmation.checked.front(), c.typed);
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Text made only of blanks, such as " \t ", counts as nothing typed, yet the
// blanks around " secret " belong to the password: "secret" without them is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmUser,
    ::testing::Values(
        ConfirmCase{"verified_ignores_password", ConsentResult::verified, true, "wrong", std::nullopt, false},
        ConfirmCase{"no_prompt_right_password", ConsentResult::not_available, true, " secret ", std::nullopt, true},
        ConfirmCase{"no_prompt_trimmed_password_is_wrong", ConsentResult::not_available, true, "secret",
                    "Неверный пароль учётной записи.", true},
        ConfirmCase{"no_prompt_nothing_typed", ConsentResult::not_available, true, " \t ",
                    "Подтверждение системы не настроено на этом компьютере. Введи пароль своей учётной записи в поле "
                    "подтверждения.", false},
        ConfirmCase{"cancelled_nothing_typed", ConsentResult::cancelled, true, "",
                    "Подтверждение отменено. Введи пароль своей учётной записи в поле подтверждения.", false},
        ConfirmCase{"cancelled_right_password", ConsentResult::cancelled, true, " secret ", std::nullopt, true},
        ConfirmCase{"no_account", ConsentResult::not_available, false, " secret ",
                    "Не удалось определить учётную запись пользователя.", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumra::platform::system
