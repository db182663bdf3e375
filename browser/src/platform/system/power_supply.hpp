#pragma once

#include <filesystem>
#include <optional>

#include "platform/system/system_figures.hpp"

namespace lumra::platform::system {

// Battery and mains state from a folder laid out like /sys/class/power_supply,
// and the power-saver state from a file like /sys/firmware/acpi/platform_profile
// ("low-power" means saving). Batteries of devices (mice, keyboards) are not
// the machine's and are left out.
[[nodiscard]] PowerStatus read_power_status(const std::filesystem::path& supply_root,
                                            const std::optional<std::filesystem::path>& platform_profile);

}  // namespace lumra::platform::system
