/*
 * Builds the plain-text ad-blocking report and saves it under the data directory. The caller runs
 * format_adblock_report first and hands its text to write_adblock_report, which stores it as
 * given. The extra lines pass through redact_report_line on the way, so redaction has to happen
 * before the text reaches the writer.
 */
#include "adblock/rules/adblock_report.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/version.hpp"

namespace lumra::adblock {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string redact_report_line(std::string_view line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Trailing white space leaves no word to take, so the loop ends before a stray space is added.
    if (start == i) break;
    const std::string_view word = line.substr(start, i - start);
    if (!out.empty()) out += ' ';
    // The whole word goes, not just the matching part. A word of 80 bytes stays, one of 81 is
    // hidden.
    const bool hidden =
        word.find("://") != std::string_view::npos || word.find('@') != std::string_view::npos || word.size() > 80;
    out += hidden ? std::string_view("<redacted>") : word;
  }
  return out;
}

std::string format_adblock_report(const Rules& rules, const RulesState& state, const ReportFacts& facts) {
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  const std::string extra[] = {
      "blocked_total: " + std::to_string(facts.blocked_total),
      "yt_blocked: " + std::to_string(facts.yt_blocked),
      "protection: " + flag(facts.protection),
      "youtube_block: " + flag(facts.youtube_block),
      "site_rules: " + std::to_string(facts.site_rules),
      "last_error: " + facts.panel_message,
  };
  std::string out = "LUMRA: отчёт о блокировке рекламы\n";
  out += "version: " + std::string(kVersion) + "\n";
  out += "rules_version: " + rules.version + "\n";
  out += "rules_updated: " + std::to_string(rules.updated) + "\n";
  out += "rules_hash: " + rules.sha256 + "\n";
  out += "last_check: " + std::to_string(state.last_check) + "\n";
  out += "last_error: " + state.last_error + "\n";
  out += "blocked_hosts: " + std::to_string(rules.blocked_hosts.size()) + "\n";
  out += "youtube_paths: " + std::to_string(rules.youtube_paths.size()) + "\n";
  out += "\n--- extra ---\n";
  // Redaction turns line feeds inside the panel message into spaces, so each entry stays on one
  // line.
  for (const auto& line : extra) out += redact_report_line(line) + "\n";
  return out;
}

std::expected<std::filesystem::path, std::string> write_adblock_report(const std::filesystem::path& data_dir,
                                                                        const std::string& report,
                                                                        std::uint64_t now_unix) {
  const auto path = data_dir / ("adblock-report-" + std::to_string(now_unix) + ".txt");
  // Binary mode keeps line feeds as they are on Windows too.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::string(std::strerror(errno)));
  out << report;
  // Flushing first brings a late write error, such as a full disk, into the check below; the
  // destructor would drop it silently.
  out.flush();
  if (!out) return std::unexpected(std::string(std::strerror(errno)));
  return path;
}

}  // namespace lumra::adblock
