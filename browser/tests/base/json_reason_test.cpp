/*
 * Checks that user_reason turns the reader's English errors into short Russian text for the user,
 * keeping a field name and the line but dropping the column.
 */
#include "base/json_reason.hpp"

#include <gtest/gtest.h>

namespace lumra::json {
namespace {

TEST(JsonReason, TheReadersEnglishBecomesAShortRussianCauseWithItsLine) {
  struct Case {
    const char* error;
    const char* told;
  };
  // Messages about anything but a named field share one general cause; without a position, no line
  // is added.
  for (const Case& c : {
           Case{"duplicate field `version` at line 1 column 22", "поле «version» встречается дважды (строка 1)"},
           Case{"missing field `name` at line 12 column 1", "нет поля «name» (строка 12)"},
           Case{"EOF while parsing a value at line 3 column 0", "содержимое повреждено (строка 3)"},
           Case{"expected value", "содержимое повреждено"},
       }) {
    EXPECT_EQ(user_reason(c.error), c.told) << c.error;
  }
}

}  // namespace
}  // namespace lumra::json
