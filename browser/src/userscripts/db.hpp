#pragma once

// The per-profile "userscripts.db" inside the userscripts folder: each
// script's enabled flag, origin and times, the values scripts keep, and a
// short error log. No connection is kept: every operation opens its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/sqlite.hpp"

namespace lumra::userscripts {

inline constexpr std::string_view kDbFile = "userscripts.db";

// Opens (creating the folder, the file and the schema when missing).
[[nodiscard]] std::expected<base::Database, std::string> open_userscripts_db(const std::filesystem::path& dir);
// A startup trace line "userscripts: <text>" when LUMRA_STARTUP_TRACE is set.
void trace_userscripts(std::string_view text);
[[nodiscard]] std::uint64_t unix_now_secs();
// Masks addresses, keeps 500 characters and the 50 newest rows per script.
// Never fails visibly.
void record_script_error(const std::filesystem::path& dir, std::string_view script_id, std::string_view message);
// The message as the error log stores it.
[[nodiscard]] std::string mask_error_message(std::string_view message);

}  // namespace lumra::userscripts
