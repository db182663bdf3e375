#include "base/web_number.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumra::base {
namespace {

// The same number in every locale: a ru_RU process (the comma is its
// decimal mark) reads a page's "92.5" as the page meant it.
TEST(WebNumber, ReadsTheSameUnderARussianLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed (scripts/install-deps.sh)";
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"92.5", 92.5}, {"+4.25", 4.25}, {"-1e3", -1000.0}, {"0", 0.0}, {".5", 0.5},
      {"92,5", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"++1", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1e999", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_web_double(text), expected) << text;
  std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace lumra::base
