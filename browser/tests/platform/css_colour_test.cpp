#include "platform/css_colour.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace lumra::platform {
namespace {

// GTK puts the program into the user's locale; a Russian one writes a
// decimal comma, which the window's style sheet would not read.
TEST(CssColour, WritesAPointUnderARussianLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed (scripts/install-deps.sh)";
  EXPECT_EQ(css_rgba({30, 31, 32, 255}), "rgba(30,31,32,1.000)");
  EXPECT_EQ(css_rgba({0, 0, 0, 128}), "rgba(0,0,0,0.502)");
  EXPECT_EQ(css_rgba({255, 255, 255, 0}), "rgba(255,255,255,0.000)");
  EXPECT_EQ(css_rgba({1, 2, 3, 3}), "rgba(1,2,3,0.012)");
  std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace lumra::platform
