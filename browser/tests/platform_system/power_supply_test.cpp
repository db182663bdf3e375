#include "platform/system/power_supply.hpp"

#include <gtest/gtest.h>

#include "fixture_path.hpp"

namespace lumra::platform::system {
namespace {

struct PowerCase {
  const char* folder;
  PowerSource source;
  std::optional<std::uint32_t> percent;
};

class PowerSupplyTable : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerSupplyTable, ReadsSourceAndCharge) {
  const auto& c = GetParam();
  auto status = read_power_status(testing::system_fixture("power") / c.folder, std::nullopt);
  EXPECT_EQ(status.source, c.source);
  EXPECT_EQ(status.battery_percent, c.percent);
  EXPECT_EQ(status.power_saver, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PowerSupplyTable,
    ::testing::Values(
        // The mouse's nearly empty battery must not count.
        PowerCase{"laptop_discharging", PowerSource::battery, 57},
        PowerCase{"laptop_charging", PowerSource::mains, 80},
        PowerCase{"desktop", PowerSource::unknown, std::nullopt},
        // No adapter listed: the battery's own status tells.
        PowerCase{"no_adapter", PowerSource::mains, 100},
        // Weighted by size: 30 of 60 Wh, not the mean of 25 % and 100 %.
        PowerCase{"two_batteries", PowerSource::battery, 50},
        // Wh and Ah cannot be added: the mean of the capacities.
        PowerCase{"mixed_units", PowerSource::mains, 50},
        // A battery whose level cannot be read is as good as none.
        PowerCase{"unknown_level", PowerSource::unknown, std::nullopt},
        PowerCase{"missing_folder", PowerSource::unknown, std::nullopt}),
    [](const auto& info) { return std::string(info.param.folder); });

TEST(PowerSupply, PowerSaverFromThePlatformProfile) {
  auto root = testing::system_fixture("power") / "laptop_charging";
  EXPECT_EQ(read_power_status(root, testing::system_fixture("profile/low_power")).power_saver, true);
  EXPECT_EQ(read_power_status(root, testing::system_fixture("profile/balanced")).power_saver, false);
  EXPECT_EQ(read_power_status(root, testing::system_fixture("profile/missing")).power_saver, std::nullopt);
}

}  // namespace
}  // namespace lumra::platform::system
