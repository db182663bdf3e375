/*
 * Works out the battery level and the power source from the small text files in a power supply
 * folder. Each entry is either a battery, added to one tally, or something with an `online` file,
 * which counts as an adapter. The tally becomes a percentage after the last entry, and the source
 * is named only when there is one. A value that cannot be read counts as absent.
 */
#include "platform/system/power_supply.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "base/text.hpp"

namespace lumra::platform::system {

namespace {

std::optional<std::string> read_value(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::string(base::trim_ascii(out.str()));
}

std::optional<double> read_number(const std::filesystem::path& file) {
  auto text = read_value(file);
  if (!text) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be a number: "57" is taken, "57%" and "-1" are not.
  if (error != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
  return value;
}

// What the batteries of the machine add up to. Levels are summed only when
// every battery gives them in the same unit (energy in Wh, charge in Ah).
struct BatteryTally {
  int count = 0;
  bool discharging = false;
  double energy_now = 0, energy_full = 0;
  // Batteries that gave both energy values; the sums cover the whole machine only when this equals
  // `count`.
  int energy_count = 0;
  double charge_now = 0, charge_full = 0;
  int charge_count = 0;
  double capacity_sum = 0;
  int capacity_count = 0;
};

bool add_level(const std::filesystem::path& folder, const char* now_name, const char* full_name, double& now_sum,
               double& full_sum) {
  auto now = read_number(folder / now_name);
  auto full = read_number(folder / full_name);
  // Both values are added or neither, so the sums cover the same batteries, and a full level of
  // zero never becomes the divisor.
  if (!now || !full || *full <= 0) return false;
  now_sum += *now;
  full_sum += *full;
  return true;
}

void add_battery(const std::filesystem::path& folder, BatteryTally& tally) {
  // A missing file equals no text, so a battery without `present` still counts.
  if (read_value(folder / "present") == "0") return;
  ++tally.count;
  if (read_value(folder / "status") == "Discharging") tally.discharging = true;
  if (add_level(folder, "energy_now", "energy_full", tally.energy_now, tally.energy_full)) ++tally.energy_count;
  if (add_level(folder, "charge_now", "charge_full", tally.charge_now, tally.charge_full)) ++tally.charge_count;
  if (auto capacity = read_number(folder / "capacity")) {
    tally.capacity_sum += *capacity;
    ++tally.capacity_count;
  }
}

std::optional<std::uint32_t> battery_percent(const BatteryTally& tally) {
  double percent = 0;
  // Sums weigh batteries by size: 20 of 40 and 10 of 60 give 30 percent, not the mean of 33. The
  // caller rules out a count of zero, which would match here and divide by zero.
  if (tally.energy_count == tally.count) {
    percent = tally.energy_now / tally.energy_full * 100.0;
  } else if (tally.charge_count == tally.count) {
    percent = tally.charge_now / tally.charge_full * 100.0;
  } else if (tally.capacity_count > 0) {
    // A plain mean over the batteries that report one: 80 and 40 give 60.
    percent = tally.capacity_sum / tally.capacity_count;
  } else {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::lround(std::clamp(percent, 0.0, 100.0)));
}

}  // namespace

PowerStatus read_power_status(const std::filesystem::path& supply_root,
                              const std::optional<std::filesystem::path>& platform_profile) {
  PowerStatus status;
  if (platform_profile) {
    if (auto profile = read_value(*platform_profile)) status.power_saver = (*profile == "low-power");
  }
  BatteryTally batteries;
  bool any_adapter = false, adapter_online = false;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range, which ends as no
  // battery.
  for (const auto& entry : std::filesystem::directory_iterator(supply_root, error)) {
    const auto& folder = entry.path();
    auto type = read_value(folder / "type");
    if (type == "Battery") {
      // Scope "Device" marks the battery of a peripheral, such as a mouse; one without a scope
      // belongs to the machine.
      if (read_value(folder / "scope") != "Device") add_battery(folder, batteries);
    } else if (auto online = read_value(folder / "online")) {
      any_adapter = true;
      if (*online != "0") adapter_online = true;
    }
  }
  if (batteries.count == 0) return status;  // a desktop: the source stays unknown
  status.battery_percent = battery_percent(batteries);
  if (!status.battery_percent) return status;
  // One adapter online is enough. With no adapter listed, a battery that is not discharging, such
  // as a full one, counts as mains.
  bool on_mains = any_adapter ? adapter_online : !batteries.discharging;
  status.source = on_mains ? PowerSource::mains : PowerSource::battery;
  return status;
}

}  // namespace lumra::platform::system
