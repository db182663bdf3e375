// Number forms of the view model and the password rating.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/state/value_form.hpp"
#include "app/state/view_model.hpp"

namespace lumra::app::state {
namespace {

TEST(ValueForm, RoundingAndSaturation) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves go away from zero: 12.25 is 122.5 tenths, which round to 123 and give 12.3; -2.25
  // likewise gives -2.3.
  EXPECT_EQ(tenths_f64(12.25), 12.3);
  EXPECT_EQ(tenths_f64(0.04), 0.0);
  EXPECT_EQ(tenths_f64(-2.25), -2.3);
  // JSON has no NaN or infinity, so such figures become null.
  EXPECT_TRUE(tenths_f64(nan).is_null());
  EXPECT_TRUE(tenths_f64(inf).is_null());
  // The rounded tenth is a float that is then widened, so the float's own error shows in the
  // digits.
  EXPECT_EQ(tenths_f32(12.3f).get<double>(), 12.300000190734863);
  EXPECT_TRUE(tenths_f32(std::numeric_limits<float>::infinity()).is_null());
  EXPECT_TRUE(plain_f64(nan).is_null());
  EXPECT_EQ(plain_f64(0.5), 0.5);
  EXPECT_EQ(whole_f64(16383.5), 16384.0);
  EXPECT_TRUE(whole_f64(-inf).is_null());
  // Values outside the 64-bit range stop at its ends; a plain cast would be undefined there, as it
  // would for NaN, which gives 0.
  EXPECT_EQ(int_from_f64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(int_from_f64(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(int_from_f64(nan), 0);
  EXPECT_EQ(int_from_f64(2.5), 3);
  EXPECT_EQ(int_from_f64(-2.5), -3);
}

TEST(RatePassword, TableOfCases) {
  struct Case {
    std::string password;
    std::uint64_t score;
    const char* reason;
  };
  // The rows also fix which rule wins: "x" and "11111111" report repetition, not shortness or
  // digits, and "aB3$xy7" is too short despite its four kinds of character. The common-password
  // match ignores case but needs the whole text, as one more digit lifts "PASSWORD" from 0 to 3.
  // For lower-case letters alone, eight score 2 and nine score 3.
  const Case cases[] = {
      {"", 0, "пусто"},
      {"x", 0, "один повторяющийся символ"},
      {"aaaaaaaaaaaa", 0, "один повторяющийся символ"},
      {"11111111", 0, "один повторяющийся символ"},
      {"aB3$xy7", 0, "слишком короткий"},
      {"abcdefgh", 2, "средний"},
      {"abcdefghi", 3, "хороший"},
      {"abcdefghijklm", 4, "сильный"},
      {"abcdEFGH", 3, "хороший"},
      {"abcdeFGHIJK", 4, "сильный"},
      {"aB3$efgh", 3, "хороший"},
      {"aB3$efghij", 4, "сильный"},
      {"абвгдеёжзи", 3, "хороший"},
      {"123456789012", 1, "только цифры"},
      {"PASSWORD", 0, "очень распространённый"},
      {"PASSWORD1", 3, "хороший"},
  };
  for (const auto& c : cases) {
    const PasswordRating r = rate_password(c.password);
    EXPECT_EQ(r.score, c.score) << c.password;
    EXPECT_EQ(r.reason, c.reason) << c.password;
  }
}

}  // namespace
}  // namespace lumra::app::state
