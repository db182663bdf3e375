#pragma once

// "adblock-rules.json" in the data directory: writing, and the load at start.

#include <expected>
#include <filesystem>
#include <string>

#include "adblock/rules/rules.hpp"

namespace lumra::adblock {

inline constexpr std::string_view kRulesFileName = "adblock-rules.json";

[[nodiscard]] std::filesystem::path rules_file_path(const std::filesystem::path& data_dir);
// In the process's data directory.
[[nodiscard]] std::filesystem::path rules_file_path();

// Writes a copy carrying a fresh fingerprint (the caller's record is left as
// it is) through "adblock-rules.json.tmp" and a rename; the folder is created
// when missing.
[[nodiscard]] std::expected<void, std::string> save_rules(const Rules& rules, const std::filesystem::path& file);
[[nodiscard]] std::expected<void, std::string> save_rules(const Rules& rules);

// The rules to start with: the file's when it reads, parses and its
// fingerprint holds; otherwise the built-in set, fingerprinted and written
// over the file (a failed write is ignored), with a warning in the log when
// a file was there.
[[nodiscard]] Rules load_rules_file(const std::filesystem::path& file);

// load_rules_file, then the result goes into CURRENT_RULES (unless that cell
// is broken). Returns the rules loaded.
Rules load_rules_at_startup(const std::filesystem::path& file);

}  // namespace lumra::adblock
