#pragma once

// The profile panel's commands: open (or switch to) another profile in its
// own window, create, rename, recolour and delete profiles, open a guest
// window; and the panel's rows with their running marks.

#include <optional>
#include <string_view>

#include "app/profiles/profiles_host.hpp"

namespace lumra::app::profiles {

// The rows from the data directory, then the running marks.
void profiles_panel_list(ProfilesHost& host);
// Only the running marks; true when they changed.
bool profile_in_use_states(ProfilesHost& host);

// "openProfile" and "switchProfile": a profile that already runs gets the
// new window's hand-over through its single-instance lock.
void open_profile(ProfilesHost& host, std::string_view id);
void add_profile(ProfilesHost& host, std::string_view name, const std::optional<std::string>& color);
void edit_profile(ProfilesHost& host, std::string_view id, std::string_view name,
                  const std::optional<std::string>& color);
void delete_profile(ProfilesHost& host, std::string_view id);
void open_guest(ProfilesHost& host);

}  // namespace lumra::app::profiles
