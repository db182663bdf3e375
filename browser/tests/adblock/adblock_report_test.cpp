// The ad-block report: its exact text, the redaction of its free-form lines,
// and the file it lands in.
#include "adblock/rules/adblock_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace lumra::adblock {
namespace {

TEST(AdblockReport, GoldenTextRedactsAddressesAndAccountsInTheExtraBlockOnly) {
  Rules rules;
  rules.version = "2024-05 https://rules.example/x";  // the rules' own lines are not redacted
  rules.updated = 1700000000;
  rules.sha256 = std::string(64, 'a');
  rules.blocked_hosts = {"ads.example", "track.example", "x.example"};
  rules.youtube_paths = {{"youtube.com", "/api/stats/ads"}};
  const RulesState state{.last_check = 1700000100, .last_error = "Нет связи"};
  const ReportFacts facts{.blocked_total = 4294967295u,
                          .yt_blocked = 3,
                          .protection = true,
                          .youtube_block = false,
                          .site_rules = 2,
                          .panel_message = "Правила не обновлены:  Нет связи с https://rules.example/r.json  user@host\t"};
  EXPECT_EQ(format_adblock_report(rules, state, facts),
            "LUMRA: отчёт о блокировке рекламы\n"
            "version: 1.3.2\n"
            "rules_version: 2024-05 https://rules.example/x\n"
            "rules_updated: 1700000000\n"
            "rules_hash: " + std::string(64, 'a') + "\n"
            "last_check: 1700000100\n"
            "last_error: Нет связи\n"
            "blocked_hosts: 3\n"
            "youtube_paths: 1\n"
            "\n"
            "--- extra ---\n"
            "blocked_total: 4294967295\n"
            "yt_blocked: 3\n"
            "protection: true\n"
            "youtube_block: false\n"
            "site_rules: 2\n"
            "last_error: Правила не обновлены: Нет связи с <redacted> <redacted>\n");
  // An empty panel message leaves the label alone, without a trailing space.
  EXPECT_TRUE(format_adblock_report(rules, state, {}).ends_with("\nlast_error:\n"));
}

TEST(AdblockReport, RedactionTable) {
  const std::string w80(80, 'w');
  const struct {
    std::string line, expected;
  } cases[] = {
      {"a   b\tc", "a b c"},
      {"  ", ""},
      {"file:///tmp/x ok", "<redacted> ok"},
      {"mail me@x", "mail <redacted>"},
      {"@", "<redacted>"},
      {w80, w80},                      // 80 bytes stay
      {w80 + "w", "<redacted>"},       // 81 bytes go
      {"ftp:/one-slash", "ftp:/one-slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_report_line(c.line), c.expected) << c.line;
}

TEST(AdblockReport, FileIsNamedByTheSecondAndASecondReportThatSecondReplacesIt) {
  testing::TempDir dir;
  auto first = write_adblock_report(dir.path(), "first, and a longer text\n", 1700000000);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, dir.path() / "adblock-report-1700000000.txt");
  auto second = write_adblock_report(dir.path(), "second\n", 1700000000);
  ASSERT_TRUE(second);
  EXPECT_EQ(testing::read_file(*second), "second\n");

  // A data directory that is not there is a failure with the system's text.
  auto missing = write_adblock_report(dir.path() / "gone", "x", 1);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace lumra::adblock
