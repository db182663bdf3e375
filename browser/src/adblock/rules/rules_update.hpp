#pragma once

// Keeping the rules current from their published address, and the small
// record of the last check ("adblock-rules-state.json"). The fetches run
// on worker threads; everything here is blocking.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "adblock/rules/rules.hpp"
#include "base/json_record.hpp"

namespace lumra::adblock {

struct RulesState {
  std::uint64_t last_check = 0;  // Unix seconds of the last completed check; 0 = never
  std::string last_error{};      // of the last failed check or import; empty after a good check
  friend bool operator==(const RulesState&, const RulesState&) = default;
};
const json::Record<RulesState>& json_record(json::Tag<RulesState>);

inline constexpr std::string_view kRulesStateFileName = "adblock-rules-state.json";
inline constexpr std::string_view kAdblockUserAgent = "LUMRA-adblock";
inline constexpr std::size_t kRulesMaxBytes = std::size_t{10} << 20;
inline constexpr std::uint64_t kRulesCheckInterval = 86'400;

[[nodiscard]] std::filesystem::path rules_state_path(const std::filesystem::path& data_dir);
// The default state whenever the file is missing, unreadable or malformed.
[[nodiscard]] RulesState load_rules_state(const std::filesystem::path& file);
// Through "adblock-rules-state.json.tmp" and a rename; creates no folder.
std::expected<void, std::string> save_rules_state(const RulesState& state, const std::filesystem::path& file);
// Keeps `last_check`, sets `last_error`.
void record_rules_error(const std::filesystem::path& file, const std::string& text);

// Rules and filter lists come only over https: the status text for any
// other address, none for a good one.
[[nodiscard]] std::optional<std::string> refuse_unsafe_source(std::string_view url);

// The start-up check: automatic update on, an address set, and a day passed
// since the last check (a clock behind it counts as no time passed).
[[nodiscard]] bool rules_check_due(bool auto_update, std::string_view url, const RulesState& state,
                                   std::uint64_t now_unix);

// One check: download, verify, save beside the state file, put in force,
// stamp the state. The new rules or the error text.
[[nodiscard]] std::expected<Rules, std::string> update_rules(std::string_view url,
                                                             const std::filesystem::path& data_dir,
                                                             std::uint64_t now_unix);

}  // namespace lumra::adblock
