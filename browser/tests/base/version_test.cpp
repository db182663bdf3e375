/*
 * Pins lumra::kVersion, so a release must change this literal too.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "base/version.hpp"

TEST(Version, IsTheReleaseTheUpdateCheckComparesAgainst) {
  EXPECT_EQ(std::string_view(lumra::kVersion), "1.3.2");
}
