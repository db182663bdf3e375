// A build with tests has the test driver and its options built in: the
// end-to-end tests start the program with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "main/run.hpp"

namespace lumra::entry {
namespace {

TEST(TestHooks, TheDriverAndFeedOptionsAreReadAndNeverOpenedAsAddresses) {
  const std::vector<std::string> args = {"/usr/bin/lumra", "https://a.example/", "--update-feed",
                                         "http://127.0.0.1:9/releases/latest", "--test-driver", "/tmp/run/driver.sock",
                                         "--pam-config", "/tmp/run/pam"};
  // The addresses come from the ordinary parser first; `read_test_options` then fills the optional
  // fields of the same object.
  RunInputs inputs{"default", {}, parse_command_line(args).addresses, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt};
  read_test_options(args, inputs);
  EXPECT_EQ(inputs.test_driver, std::filesystem::path("/tmp/run/driver.sock"));
  EXPECT_EQ(inputs.update_feed, "http://127.0.0.1:9/releases/latest");
  EXPECT_EQ(inputs.pam_config, std::filesystem::path("/tmp/run/pam"));
  // The feed value looks just like a page address, so this checks that it is not opened as a
  // second tab beside the real one.
  EXPECT_EQ(inputs.addresses, std::vector<std::string>{"https://a.example/"});
}

TEST(TestHooks, TheFeedIsHonouredOnlyWithTheDriver) {
  // The same options without --test-driver: both values are well formed, and only the missing
  // driver keeps them from being stored.
  const std::vector<std::string> args = {"/usr/bin/lumra", "--update-feed", "http://127.0.0.1:9/releases/latest",
                                         "--pam-config", "/tmp/run/pam"};
  RunInputs inputs{"default", {}, parse_command_line(args).addresses, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt};
  read_test_options(args, inputs);
  EXPECT_FALSE(inputs.test_driver.has_value());
  EXPECT_FALSE(inputs.update_feed.has_value());
  EXPECT_FALSE(inputs.pam_config.has_value());
  // Even when the feed is ignored, its value is still recognised as belonging to the option and
  // does not turn into an address to open.
  EXPECT_TRUE(inputs.addresses.empty());
}

}  // namespace
}  // namespace lumra::entry
