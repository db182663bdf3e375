/*
 * Publishes lists of host rules into a SitePermissions map and reads them back, first from one
 * thread, then while another swaps the map. Each publish replaces the whole map, so a reader
 * holding a snapshot sees one rule list or the other, never a blend.
 */
#include "base/url_site_perms.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumra::base {
namespace {

struct Rule {
  std::string host;
  std::optional<std::uint8_t> perms;
};

TEST(SitePermissions, LaterRuleWinsZeroIsKeptAbsentIsLeftOut) {
  SitePermissions map;
  const std::vector<Rule> rules = {
      {"a.test", 1}, {"b.test", 0}, {"c.test", std::nullopt}, {"a.test", 0xF6}, {"Mixed.Test", 8}};
  publish_site_perms(map, rules);
  // The later rule for the host wins, and 0xF6 & 0x0F is 6.
  EXPECT_EQ(map.lookup("a.test"), 6);  // only the low four bits
  EXPECT_EQ(map.lookup("b.test"), 0);
  EXPECT_EQ(map.lookup("c.test"), std::nullopt);
  EXPECT_EQ(map.lookup("Mixed.Test"), 8);  // hosts exactly as stored
  EXPECT_EQ(map.lookup("mixed.test"), std::nullopt);

  publish_site_perms(map, std::vector<Rule>{});
  EXPECT_EQ(map.lookup("a.test"), std::nullopt);
}

TEST(SitePermissions, ReadersSeeWholeMapsWhileTheyAreSwapped) {
  SitePermissions map;
  const std::vector<Rule> one = {{"x.test", 1}, {"y.test", 1}};
  const std::vector<Rule> two = {{"x.test", 2}, {"y.test", 2}};
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop.load()) {
      auto snapshot = map.snapshot();
      // Until the first publish the map is empty, and at() would throw in this thread.
      if (snapshot->empty()) continue;
      if (snapshot->at("x.test") != snapshot->at("y.test")) ++mixed;
    }
  });
  for (int i = 0; i < 2000; ++i) publish_site_perms(map, i % 2 ? one : two);
  // Must come before join, or the reader would loop forever.
  stop = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace lumra::base
