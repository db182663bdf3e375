#pragma once

// The profile list: ids and the ids made from typed names, the side file
// "profiles.json" (names and colours the user gave the profiles, one file in
// the data directory for all of them), display names and colours, the rows
// of the profiles panel and which other profiles run in another process.
//
// Every function with a `data_dir` parameter has a twin without it that uses
// the process's data directory (resolve_data_dir); "profiles.json" is read
// afresh on every call, never cached.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"

namespace lumra::storage {

inline constexpr std::string_view kProfilesMetaFileName = "profiles.json";

inline constexpr std::array<std::string_view, 8> kProfilePalette = {"#4285f4", "#ea4335", "#fbbc05", "#34a853",
                                                                    "#46c06f", "#ab47bc", "#ff7043", "#29b6f6"};
inline constexpr std::string_view kGuestColor = "#5f6368";
inline constexpr std::string_view kDefaultProfileName = "Профиль 1";
inline constexpr std::string_view kGuestProfileName = "Гость";

struct ProfilesMeta {
  std::map<std::string, std::string> names;   // profile id -> display name
  std::map<std::string, std::string> colors;  // profile id -> "#rrggbb"

  friend bool operator==(const ProfilesMeta&, const ProfilesMeta&) = default;
};

const json::Record<ProfilesMeta>& json_record(json::Tag<ProfilesMeta>);

// One row of the profiles panel.
struct ProfileEntry {
  std::string id;
  std::string name;
  std::string color;
  bool is_default = false;

  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// 1 to 60 bytes of ASCII letters, digits, '-' and '_'.
[[nodiscard]] bool is_valid_profile_id(std::string_view id);

// A typed name made an id: ASCII letters lower-cased, digits kept, runs of
// white space, '-' and '_' made one '_', everything else dropped, '_' trimmed
// at both ends, "profile" when nothing is left, at most 32 characters.
[[nodiscard]] std::string slugify_profile_name(std::string_view name);

// `base`, else base_2 .. base_998, the first that is neither "default" nor
// "guest" nor an existing entry in the data directory's "profiles"; base_999
// when all are taken. An empty base is "profile".
[[nodiscard]] std::string unique_profile_id(const std::filesystem::path& data_dir, std::string_view base);
[[nodiscard]] std::string unique_profile_id(std::string_view base);

// Drops entries with unusable keys (1 to 60 bytes of Unicode letters and
// digits, '-' and '_'), blank names and colours that are not "#rrggbb";
// names are trimmed and cut to 40 characters.
void sanitize_profiles_meta(ProfilesMeta& meta);

// "profiles.json" read and sanitised; empty when missing or unusable.
[[nodiscard]] ProfilesMeta load_profiles_meta(const std::filesystem::path& data_dir);
[[nodiscard]] ProfilesMeta load_profiles_meta();

// "Гость" for the guest; else the name given in "profiles.json"; else
// "Профиль 1" for "default"; else the id with '_' shown as blanks.
[[nodiscard]] std::string profile_display_name(const std::filesystem::path& data_dir, std::string_view id);
[[nodiscard]] std::string profile_display_name(std::string_view id);

// The guest's grey, else a palette colour chosen by a hash of the id (the
// colour chosen in "profiles.json" is applied by list_profiles).
[[nodiscard]] std::string profile_color(std::string_view id);

// "default" first, then every folder of "profiles" (not "default" or
// "guest"), sorted by lower-cased name, stably.
[[nodiscard]] std::vector<ProfileEntry> list_profiles(const std::filesystem::path& data_dir);
[[nodiscard]] std::vector<ProfileEntry> list_profiles();

// Whether a profile's browser process runs (its single-instance lock is
// held). The entry supplies it from the instance module.
using IsProfileRunning = std::function<bool(const std::string& profile_id)>;

// The ids of the rows, in row order, other than `running_id`, whose process
// runs. Nothing in a guest session.
[[nodiscard]] std::vector<std::string> profile_in_use_states(const std::vector<ProfileEntry>& profiles,
                                                             std::string_view running_id, bool is_guest,
                                                             const IsProfileRunning& is_running);

struct ProfilesPanel {
  std::vector<ProfileEntry> profiles;
  std::vector<std::string> running;
};

// The panel's rows and running ids; a guest session shows only itself.
[[nodiscard]] ProfilesPanel profiles_panel_list(const std::filesystem::path& data_dir, std::string_view running_id,
                                                bool is_guest, const IsProfileRunning& is_running);
[[nodiscard]] ProfilesPanel profiles_panel_list(std::string_view running_id, bool is_guest,
                                                const IsProfileRunning& is_running);

}  // namespace lumra::storage
