/*
 * Checks how environment variables become an EnvConfig, using a map in place of the real
 * environment so that tests neither change nor depend on the process. The fields keep raw text and
 * tell an unset variable from an empty one, and the helper methods then interpret that text by
 * their own rules.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/env_config.hpp"

namespace lumra::base {
namespace {

EnvConfig from(const std::map<std::string, std::string>& values) {
  // The lookup borrows the map, so it has to be used up within this call. A missing key gives
  // nullopt, while a key with an empty value gives an empty string.
  return env_config_from([&](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

TEST(EnvConfig, UnsetAndSetEmptyAreToldApart) {
  const EnvConfig env = from({{"LUMRA_DATA_DIR", ""}});
  ASSERT_TRUE(env.lumra_data_dir.has_value());
  EXPECT_EQ(*env.lumra_data_dir, "");
  EXPECT_FALSE(env.lumra_tor.has_value());
}

TEST(EnvConfig, TracesAreOnWhenTheVariableExistsEvenEmpty) {
  EXPECT_TRUE(from({{"LUMRA_STARTUP_TRACE", ""}}).startup_trace_on());
  EXPECT_FALSE(from({}).startup_trace_on());
  // Presence alone decides, so even "0" turns the trace on.
  EXPECT_TRUE(from({{"LUMRA_PERF_TRACE", "0"}}).perf_trace_on());
  EXPECT_FALSE(from({}).perf_trace_on());
}

TEST(EnvConfig, PrivateTorOnlyForExactlyOne) {
  EXPECT_TRUE(from({{"LUMRA_PRIVATE_TOR", "1"}}).private_tor());
  EXPECT_FALSE(from({{"LUMRA_PRIVATE_TOR", "true"}}).private_tor());
  // The value is compared without trimming, so a leading space is enough to keep the option off.
  EXPECT_FALSE(from({{"LUMRA_PRIVATE_TOR", " 1"}}).private_tor());
  EXPECT_FALSE(from({}).private_tor());
}

TEST(EnvConfig, EveryVariableIsRead) {
  // All ten values differ, so two swapped fields would fail. "0009" also shows that ports stay
  // text: parsing it as a number would lose the zeros.
  const EnvConfig env = from({{"LUMRA_CDP_PORT", "9222"},
                              {"FENIK_CDP_PORT", "0009"},
                              {"LUMRA_TOR", "/usr/bin/tor"},
                              {"LUMRA_TOR_BOOTSTRAP_SECS", "30"},
                              {"LUMRA_TOR_HTTPS_PROXY", "127.0.0.1:3128"},
                              {"HOME", "/home/u"},
                              {"XDG_DATA_HOME", "/x"},
                              {"XDG_CACHE_HOME", "/c"},
                              {"XDG_RUNTIME_DIR", "/run/user/1"},
                              {"TMPDIR", "/t"}});
  EXPECT_EQ(env.lumra_cdp_port, "9222");
  EXPECT_EQ(env.fenik_cdp_port, "0009");
  EXPECT_EQ(env.lumra_tor, "/usr/bin/tor");
  EXPECT_EQ(env.lumra_tor_bootstrap_secs, "30");
  EXPECT_EQ(env.lumra_tor_https_proxy, "127.0.0.1:3128");
  EXPECT_EQ(env.home, "/home/u");
  EXPECT_EQ(env.xdg_data_home, "/x");
  EXPECT_EQ(env.xdg_cache_home, "/c");
  EXPECT_EQ(env.xdg_runtime_dir, "/run/user/1");
  EXPECT_EQ(env.tmpdir, "/t");
}

}  // namespace
}  // namespace lumra::base
