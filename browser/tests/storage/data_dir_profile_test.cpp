/*
 * Pins down which profile ids are accepted, which folder an id maps to and how text is quoted for
 * the log. The folder mapping takes its roots as a plain struct, so those tests compare paths
 * without needing a real data directory; only the log goes to disk. The last two tests work on
 * state that outlives a test, the current id of a thread and the set-once folder slots, and put it
 * back at the end so that later tests in the same process start clean.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;

TEST(ProfileId, LettersDigitsHyphenAndUnderscoreFrom1To60Bytes) {
  EXPECT_TRUE(profile_id_valid("Work_1"));
  EXPECT_TRUE(profile_id_valid("a-b"));
  EXPECT_TRUE(profile_id_valid("--guest"));
  EXPECT_TRUE(profile_id_valid(std::string(60, 'a')));
  EXPECT_FALSE(profile_id_valid(std::string(61, 'a')));
  EXPECT_FALSE(profile_id_valid(""));
  EXPECT_FALSE(profile_id_valid("Work.1"));
  EXPECT_FALSE(profile_id_valid("a b"));
  // Only ASCII letters count, so Cyrillic is refused although each character is a letter.
  EXPECT_FALSE(profile_id_valid("работа"));
  // An accepted id becomes a folder name under profiles, so one that could climb out of it must be
  // refused.
  EXPECT_FALSE(profile_id_valid("../x"));
}

class ProfileDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::reset_log_path_for_testing();
    base::set_log_path(logs_ / "lumra.log");
  }
  // Runs before logs_ is destroyed, so the log path does not outlast the folder's owner.
  void TearDown() override { base::reset_log_path_for_testing(); }
  // A missing file reads as empty text, so a test can expect "" whether or not the logger created
  // the file.
  std::string log() const { return fs::exists(logs_ / "lumra.log") ? read_file(logs_ / "lumra.log") : ""; }

  TempDir logs_;
  ProfileRoots roots_{"/data/Lumra", std::nullopt, "/tmp"};
};

TEST_F(ProfileDirTest, DefaultIsTheDataDirectoryItself) {
  EXPECT_EQ(profile_dir_for("default", roots_), fs::path("/data/Lumra"));
}

TEST_F(ProfileDirTest, GuestIsTheGuestFolderOrTheUnknownFolderInTemp) {
  EXPECT_EQ(profile_dir_for("guest", roots_), fs::path("/tmp/lumra-guest-unknown"));
  roots_.guest_dir = "/tmp/lumra-guest-1-2";
  EXPECT_EQ(profile_dir_for("guest", roots_), fs::path("/tmp/lumra-guest-1-2"));
}

TEST_F(ProfileDirTest, AValidIdLivesInProfiles) {
  EXPECT_EQ(profile_dir_for("Work_2", roots_), fs::path("/data/Lumra/profiles/Work_2"));
  EXPECT_EQ(log(), "");
}

TEST_F(ProfileDirTest, InvalidIdsShareTheInvalidFolderWithOneWarnEach) {
  for (const std::string& id : {std::string(61, 'a'), std::string(), std::string("a b"), std::string("Работа")}) {
    EXPECT_EQ(profile_dir_for(id, roots_), fs::path("/data/Lumra/profiles/_invalid")) << id;
  }
  const std::string text = log();
  // The full line for the empty id, with its CRLF ending; the checks below match only the start of
  // the line.
  EXPECT_NE(text.find("WARN  недопустимый id профиля \"\": данные остаются в profiles/_invalid\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("WARN  недопустимый id профиля \"a b\": данные"), std::string::npos);
  EXPECT_NE(text.find("WARN  недопустимый id профиля \"Работа\": данные"), std::string::npos);
  // None of the four ids contains WARN, so each hit stands for one logged warning.
  std::size_t count = 0;
  for (std::size_t at = text.find("WARN"); at != std::string::npos; at = text.find("WARN", at + 1)) ++count;
  EXPECT_EQ(count, 4u);
}

TEST(QuoteForLog, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_for_log("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_for_log("a\nb\tc\r"), "\"a\\nb\\tc\\r\"");
  // The explicit length 3 keeps the NUL byte; from the bare literal the string would end after
  // "a".
  EXPECT_EQ(quote_for_log(std::string("a\0b", 3)), "\"a\\0b\"");
  EXPECT_EQ(quote_for_log("\x1b[0m"), "\"\\u{1b}[0m\"");
  EXPECT_EQ(quote_for_log("Работа"), "\"Работа\"");
  // A lone 0xff is not valid UTF-8 and is shown in hex, while the valid Cyrillic above passes
  // unchanged.
  EXPECT_EQ(quote_for_log("\xff"), "\"\\xff\"");
}

TEST(CurrentProfile, AThreadThatNeverSetItReadsDefault) {
  set_current_profile_id("Work");
  EXPECT_EQ(current_profile_id(), "Work");
  std::string seen;
  // The join comes before the read of seen, so the two threads never touch it at once.
  std::thread([&] { seen = current_profile_id(); }).join();
  EXPECT_EQ(seen, "default");
  set_current_profile_id("default");
}

TEST(ProfileSlots, TheFirstSetWinsAndDbDirComesBeforeGuestDir) {
  reset_profile_slots_for_testing();
  EXPECT_FALSE(guest_dir().has_value());
  EXPECT_TRUE(set_guest_dir("/tmp/lumra-guest-1-1"));
  EXPECT_FALSE(set_guest_dir("/tmp/lumra-guest-2-2"));
  EXPECT_EQ(guest_dir(), fs::path("/tmp/lumra-guest-1-1"));
  EXPECT_EQ(current_profile_dir(), fs::path("/tmp/lumra-guest-1-1"));
  EXPECT_EQ(profile_dir("guest"), fs::path("/tmp/lumra-guest-1-1"));
  // Set after the guest folder and still preferred: the order of the slots decides, not the time
  // they were set.
  EXPECT_TRUE(set_db_dir("/data/Lumra/profiles/Work"));
  EXPECT_EQ(current_profile_dir(), fs::path("/data/Lumra/profiles/Work"));
  reset_profile_slots_for_testing();
}

}  // namespace
}  // namespace lumra::storage
