#pragma once

// Changes of "profiles.json" made by the profile commands: read, change,
// write, all under an exclusive lock that every browser process takes, so
// two windows that rename or add profiles at once lose neither change. A
// file that exists but cannot be read or parsed is left alone: the change
// fails rather than replace the names it holds.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "storage/profiles.hpp"

namespace lumra::storage {

// Beside "profiles.json" in the data directory; only ever locked, never read.
inline constexpr std::string_view kProfilesMetaLockName = "profiles.json.lock";

// "profiles.json" sanitised; empty maps when there is no file; an error text
// when it exists and cannot be read or is not a ProfilesMeta.
[[nodiscard]] std::expected<ProfilesMeta, std::string> read_profiles_meta_strict(
    const std::filesystem::path& data_dir);

// Under the lock: reads strictly, runs `change`, writes the sanitised result
// atomically. Returns what was written, or the error that stopped it (then
// nothing was written).
[[nodiscard]] std::expected<ProfilesMeta, std::string> update_profiles_meta(
    const std::filesystem::path& data_dir, const std::function<void(ProfilesMeta&)>& change);

}  // namespace lumra::storage
