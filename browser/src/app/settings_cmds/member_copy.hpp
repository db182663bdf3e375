#pragma once

// Members named by their persisted keys, copied from one record to another
// (a reset takes them from a fresh default record).

#include <span>
#include <string_view>

#include "settings/settings.hpp"

namespace lumra::app::settings_cmds {

// Copies each named member; a key that names no member is a fault of the
// caller's table and stops the program in debug builds.
void copy_members(settings::Settings& to, const settings::Settings& from, std::span<const std::string_view> keys);

}  // namespace lumra::app::settings_cmds
