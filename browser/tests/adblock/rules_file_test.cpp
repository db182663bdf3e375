/*
 * Checks how a set of ad-blocking rules is saved to disk, loaded back and held in memory. The file
 * tests write into a temporary folder, then load the result and look at the record, the file on
 * disk and the captured log together. A file that is present but fails its check is replaced by
 * the built-in set with a warning, while a missing one is created silently. One test fills the
 * process-wide cell and must put the built-in set back before it ends. The last two work on cells
 * of their own, so breaking one or racing on it cannot reach other tests.
 */
#include "adblock/rules/rules_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "adblock/rules/rules_cell.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::adblock {
namespace {

// Searched for as a substring, so whatever else the log writes around the message does not matter.
constexpr std::string_view kCorrupt = "adblock: файл правил повреждён, использую встроенные";

// Leaves the fingerprint empty, so a test that needs a file which verifies has to go through
// save_rules, which computes it. Version 5 tells a record that came from the file apart from the
// built-in one.
Rules small_rules() {
  Rules r;
  r.version = "5";
  r.updated = 77;
  r.blocked_hosts = {"a.test"};
  return r;
}

// The fingerprint goes into the written text and not into the caller's record. Comparing with
// rules_hash(r) works although r still holds a stale value, because the hash leaves the stored
// fingerprint out.
TEST(SaveRules, WritesAFreshFingerprintAndLeavesTheCallersRecord) {
  testing::TempDir dir;
  auto file = rules_file_path(dir.path() / "new" / "data");  // folders made on the way
  Rules r = small_rules();
  r.sha256 = "stale";
  ASSERT_TRUE(save_rules(r, file));
  EXPECT_EQ(r.sha256, "stale");
  EXPECT_EQ(file.filename(), "adblock-rules.json");
  EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "adblock-rules.json.tmp"));
  auto back = parse_rules(testing::read_file(file));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->sha256, rules_hash(r));
  EXPECT_TRUE(verify_rules_hash(*back));
  EXPECT_EQ(back->blocked_hosts, r.blocked_hosts);
}

TEST(SaveRules, ReportsAFolderThatCannotBeWritten) {
  testing::TempDir dir;
  // A plain file stands where the parent folder is needed, so the folder cannot be created. The
  // save has to answer false and must not throw.
  testing::write_file(dir / "blocker", "a file where the folder should be");
  EXPECT_FALSE(save_rules(small_rules(), dir / "blocker" / "adblock-rules.json"));
}

TEST(LoadRulesFile, KeepsAVerifiedFile) {
  testing::LogCapture log;
  testing::TempDir dir;
  auto file = dir / "adblock-rules.json";
  ASSERT_TRUE(save_rules(small_rules(), file));
  Rules loaded = load_rules_file(file);
  EXPECT_EQ(loaded.version, "5");
  EXPECT_EQ(loaded.blocked_hosts, small_rules().blocked_hosts);
  // A file that verifies is loaded without a word in the log, which is what makes a logged line a
  // usable sign of trouble in the tests below.
  EXPECT_EQ(log.text(), "");
}

// Five kinds of bad content get the same treatment: the built-in set is returned, a warning is
// logged and the file is rewritten so that the next load verifies.
TEST(LoadRulesFile, ReplacesABadFileWithTheBuiltInSetAndWarns) {
  std::string good;
  {
    testing::TempDir dir;
    ASSERT_TRUE(save_rules(small_rules(), dir / "r.json"));
    good = testing::read_file(dir / "r.json");
  }
  std::string edited = good;
  // Both names are 6 characters long and the JSON stays valid, so the fingerprint alone can reveal
  // the change.
  edited.replace(edited.find("a.test"), 6, "b.test");  // edited by hand, fingerprint kept
  std::string no_hash = good;
  // The searched text is 11 characters long, so the offset lands on the first of the 64 hex
  // digits. Cutting them leaves an empty string, and a file without a fingerprint counts as
  // damaged too.
  no_hash.replace(no_hash.find("\"sha256\": \"") + 11, 64, "");
  // The last three texts fail before any hash is compared: broken JSON, a byte that is not valid
  // UTF-8, and a file of zero length. That last one exists, so it gets the warning a missing file
  // does not.
  for (const std::string& text : {edited, no_hash, std::string("{not json"), std::string("\"5\xff\""), std::string()}) {
    testing::LogCapture log;
    testing::TempDir dir;
    auto file = dir / "adblock-rules.json";
    testing::write_file(file, text);
    Rules loaded = load_rules_file(file);
    EXPECT_EQ(loaded.version, builtin_rules().version);
    // builtin_rules() itself carries no fingerprint, so the loader must fill one in before it
    // returns the set.
    EXPECT_TRUE(verify_rules_hash(loaded));
    EXPECT_NE(log.text().find(kCorrupt), std::string::npos) << text;
    // The file now holds the built-in set with its fingerprint.
    auto rewritten = parse_rules(testing::read_file(file));
    ASSERT_TRUE(rewritten) << rewritten.error();
    EXPECT_TRUE(verify_rules_hash(*rewritten));
    EXPECT_EQ(rewritten->blocked_hosts, builtin_rules().blocked_hosts);
  }
}

TEST(LoadRulesFile, ALinkInPlaceOfTheFileIsNotFollowed) {
  testing::LogCapture log;
  testing::TempDir dir;
  const auto elsewhere = dir / "elsewhere.json";
  ASSERT_TRUE(save_rules(small_rules(), elsewhere));
  const std::string target_text = testing::read_file(elsewhere);
  const auto file = dir / "adblock-rules.json";
  // The target is a valid, verified file with version 5. Had the link been followed, that version
  // would be loaded and nothing logged.
  std::filesystem::create_symlink(elsewhere, file);
  Rules loaded = load_rules_file(file);
  EXPECT_EQ(loaded.version, builtin_rules().version);
  EXPECT_NE(log.text().find(kCorrupt), std::string::npos);
  // The link was set aside, its target left as it was.
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(testing::read_file(elsewhere), target_text);
}

// The state of a first start: nothing is damaged, so the built-in set is written and returned
// quietly.
TEST(LoadRulesFile, AMissingFileIsWrittenWithoutAWarning) {
  testing::LogCapture log;
  testing::TempDir dir;
  auto file = dir / "adblock-rules.json";
  Rules loaded = load_rules_file(file);
  EXPECT_TRUE(verify_rules_hash(loaded));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(log.text(), "");
  // And the next start keeps what was written.
  EXPECT_EQ(load_rules_file(file), loaded);
}

TEST(LoadRulesAtStartup, FillsTheProcessWideRules) {
  testing::TempDir dir;
  auto file = dir / "adblock-rules.json";
  ASSERT_TRUE(save_rules(small_rules(), file));
  load_rules_at_startup(file);
  EXPECT_EQ(current_rules().version, "5");
  // read() runs the callback on the record in place and answers whether it ran at all. Checking
  // the result keeps a skipped callback from passing unnoticed.
  bool read = current_rules_cell().read([](const Rules& r) { EXPECT_EQ(r.blocked_hosts, small_rules().blocked_hosts); });
  EXPECT_TRUE(read);
  ASSERT_TRUE(current_rules_cell().replace(builtin_rules()));  // leave the process as it was
}

TEST(RulesCell, ABrokenCellGivesTheBuiltInSetAndRefusesWriters) {
  RulesCell cell(small_rules());
  EXPECT_EQ(cell.copy().version, "5");
  // The exception reaches the caller, but the record has already been half changed. The cell
  // therefore marks itself broken for good instead of showing the value "half".
  EXPECT_THROW(cell.modify([](Rules& r) {
    r.version = "half";
    throw std::runtime_error("update failed part-way");
  }), std::runtime_error);
  EXPECT_TRUE(cell.broken());
  EXPECT_EQ(cell.copy().version, builtin_rules().version);
  EXPECT_FALSE(cell.replace(small_rules()));
  // A broken cell must return false without calling the function, so reaching the callback is
  // itself the failure.
  EXPECT_FALSE(cell.read([](const Rules&) { ADD_FAILURE() << "read under a broken lock"; }));
}

TEST(RulesCell, ReadersAndWritersOnSeveralThreadsSeeWholeRecords) {
  // The two records differ in both version and hosts, so a copy mixing parts of each would equal
  // neither.
  Rules a = small_rules(), b = small_rules();
  b.version = "6";
  b.blocked_hosts = {"x.test", "y.test"};
  RulesCell cell(a);
  std::thread writer([&] {
    // Even steps store b and odd ones a, so the record changes on each pass while the main thread
    // copies it.
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(cell.replace(i % 2 ? a : b));
  });
  for (int i = 0; i < 2000; ++i) {
    Rules seen = cell.copy();
    EXPECT_TRUE(seen == a || seen == b);
  }
  // The thread holds references to the cell and both records, so it has to end before they go out
  // of scope.
  writer.join();
}

}  // namespace
}  // namespace lumra::adblock
