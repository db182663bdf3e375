#pragma once

// Settings returned to their defaults: all of them ("reset", which also
// deletes the per-site rules) or one section ("resetSection").

#include <span>
#include <string>
#include <string_view>

#include "app/settings_cmds/settings_host.hpp"

namespace lumra::app::settings_cmds {

struct SettingsSection {
  std::string_view id;
  std::string_view name;  // shown in the panel and the status text
};

// The 13 sections in the panel's order.
[[nodiscard]] std::span<const SettingsSection> settings_sections();

void reset_all_settings(SettingsHost& host);

// An unknown id (exact, case-sensitive) only reports and pushes.
void reset_settings_section(SettingsHost& host, std::string_view id);

}  // namespace lumra::app::settings_cmds
