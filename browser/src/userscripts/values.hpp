#pragma once

// Named values userscripts keep between page loads, one row per script and
// key in the userscript database, under a per-script quota.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumra::userscripts {

inline constexpr std::uint64_t kMaxScriptStorage = 52'428'800;  // 50 MiB

// The script's values as one object; any failure gives an empty object, and
// a missing database is not created.
[[nodiscard]] nlohmann::json load_gm_values(const std::filesystem::path& dir, std::string_view script_id);
[[nodiscard]] std::expected<void, std::string> gm_set_value(const std::filesystem::path& dir,
                                                            std::string_view script_id, std::string_view key,
                                                            const nlohmann::json& value, std::uint64_t limit);
[[nodiscard]] std::expected<void, std::string> gm_delete_value(const std::filesystem::path& dir,
                                                               std::string_view script_id, std::string_view key);

}  // namespace lumra::userscripts
