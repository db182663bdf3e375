#pragma once

// The plain-text state of ad blocking that the user saves from the ad-block
// panel and attaches to a problem report. Its free-form lines are redacted so
// no address or account name leaves the machine with it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "adblock/rules/rules.hpp"
#include "adblock/rules/rules_update.hpp"

namespace lumra::adblock {

// What the running program knows beside the rules and their state file.
struct ReportFacts {
  std::uint32_t blocked_total = 0;  // "blocked" reports from pages this run
  std::uint32_t yt_blocked = 0;     // "ytad" reports this run
  bool protection = false;
  bool youtube_block = false;
  std::size_t site_rules = 0;
  std::string panel_message{};  // the ad-block panel's last message
};

// Words split at white space; one holding "://" or "@", or longer than 80
// bytes, becomes "<redacted>"; joined with single spaces, no line feed.
[[nodiscard]] std::string redact_report_line(std::string_view line);

// The whole report, every line ended by a line feed.
[[nodiscard]] std::string format_adblock_report(const Rules& rules, const RulesState& state, const ReportFacts& facts);

// "adblock-report-<now>.txt" in the data directory, replacing a file of the
// same name; the file's path or the system's error text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_adblock_report(
    const std::filesystem::path& data_dir, const std::string& report, std::uint64_t now_unix);

}  // namespace lumra::adblock
