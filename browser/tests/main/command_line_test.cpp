/*
 * Checks how program arguments become a profile, session flags, a clean-up request and a list of
 * addresses. parse_command_line reads the options and passes what is left through the address
 * filter, which is also tested alone with a table of inputs. Most cases concern precedence:
 * clean-up beats all else, guest beats a profile id, and the value after --profile is never read
 * as an option or an address. The last test adds plain file paths, which are resolved against a
 * given folder.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "support/temp_dir.hpp"

namespace lumra::entry {
namespace {

// Puts a program path in front, because the parser skips the first element. Without it, the first
// argument of each test would be lost.
CommandLine parse(std::initializer_list<std::string> arguments) {
  std::vector<std::string> args = {"/usr/bin/lumra"};
  args.insert(args.end(), arguments);
  return parse_command_line(args);
}

using Addresses = std::vector<std::string>;

TEST(CommandLine, NoArgumentsOpenTheDefaultProfile) {
  const CommandLine line = parse({});
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_FALSE(line.guest);
  EXPECT_FALSE(line.private_tor);
  EXPECT_FALSE(line.invalid_profile);
  EXPECT_FALSE(line.cleanup_mode);
  EXPECT_FALSE(line.first_address().has_value());
}

// With an empty list there is no first element to skip, and the result is the default profile as
// well.
TEST(CommandLine, AnEmptyListHasNoProgramPathEither) {
  EXPECT_EQ(parse_command_line(std::vector<std::string>{}).profile_id, "default");
}

TEST(CommandLine, ProfileWithAnAddress) {
  const CommandLine line = parse({"--profile", "Work_1", "https://example.org/"});
  EXPECT_EQ(line.profile_id, "Work_1");
  EXPECT_FALSE(line.invalid_profile);
  EXPECT_EQ(line.first_address(), "https://example.org/");
}

TEST(CommandLine, AnIdWithAFullStopIsRefused) {
  // A refused id doesn't stop the start: the profile falls back to default, and invalid_profile
  // records that another one was asked for.
  const CommandLine line = parse({"--profile", "Work.1"});
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_TRUE(line.invalid_profile);
}

// The limit of 60 is inclusive, and a longer id is refused as a whole, not cut to fit.
TEST(CommandLine, SixtyCharactersAreAcceptedSixtyOneRefused) {
  EXPECT_EQ(parse({"--profile", std::string(60, 'p')}).profile_id, std::string(60, 'p'));
  const CommandLine line = parse({"--profile", std::string(61, 'p')});
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_TRUE(line.invalid_profile);
}

TEST(CommandLine, AnEmptyIdIsRefused) {
  const CommandLine line = parse({"--profile", ""});
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_TRUE(line.invalid_profile);
}

// Both spellings have to set the guest flag. If only the id were set, a session named guest would
// be treated as a stored profile.
TEST(CommandLine, ProfileGuestIsExactlyLikeGuest) {
  const CommandLine by_id = parse({"--profile", "guest"});
  const CommandLine by_flag = parse({"--guest"});
  for (const CommandLine* line : {&by_id, &by_flag}) {
    EXPECT_EQ(line->profile_id, "guest");
    EXPECT_TRUE(line->guest);
    EXPECT_FALSE(line->private_tor);
    EXPECT_FALSE(line->invalid_profile);
  }
}

// Private Tor implies guest and shares its profile id, so private_tor alone tells the two sessions
// apart.
TEST(CommandLine, PrivateTorIsAGuestSession) {
  const CommandLine line = parse({"--private-tor", "https://check.torproject.org/"});
  EXPECT_EQ(line.profile_id, "guest");
  EXPECT_TRUE(line.guest);
  EXPECT_TRUE(line.private_tor);
  EXPECT_EQ(line.first_address(), "https://check.torproject.org/");
}

TEST(CommandLine, GuestWinsOverAProfileId) {
  // The id is a valid one, so invalid_profile stays false; it is simply overruled by the later
  // flag.
  const CommandLine line = parse({"--profile", "Work", "--guest"});
  EXPECT_EQ(line.profile_id, "guest");
  EXPECT_FALSE(line.invalid_profile);
}

TEST(CommandLine, TheValueOfProfileIsTakenWhateverItLooksLike) {
  // Letters and hyphens are allowed in an id, so "--guest" passes as one and no longer acts as an
  // option.
  const CommandLine line = parse({"--profile", "--guest"});
  EXPECT_EQ(line.profile_id, "--guest");
  EXPECT_FALSE(line.guest);

  // The address is used up as the value and fails as an id. It must not come back as an address to
  // open.
  const CommandLine url_as_id = parse({"--profile", "https://x.org/"});
  EXPECT_TRUE(url_as_id.invalid_profile);
  EXPECT_TRUE(url_as_id.addresses.empty());
}

TEST(CommandLine, ProfileAsTheLastArgumentIsADroppedCandidate) {
  // With no value to take, the argument isn't treated as an option at all. It becomes an address
  // candidate, which the filter drops. An empty value, in contrast, is a value and sets
  // invalid_profile.
  const CommandLine line = parse({"--profile"});
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_FALSE(line.invalid_profile);
  EXPECT_TRUE(line.addresses.empty());
}

TEST(CommandLine, OptionsMatchWholeArgumentsCaseSensitively) {
  // None of these equals a known option exactly, so each is tried as an address and dropped
  // without an error.
  const CommandLine line = parse({"--Guest", "--guest=1", "-guest", "--unknown"});
  EXPECT_FALSE(line.guest);
  EXPECT_EQ(line.profile_id, "default");
  EXPECT_TRUE(line.addresses.empty());
}

TEST(CommandLine, AnAddressWithBlanksAroundIsAcceptedWithoutThem) {
  EXPECT_EQ(parse({"  https://example.org/ \t"}).first_address(), "https://example.org/");
}

TEST(CommandLine, CapitalSchemesOtherSchemesAndBareHostsAreNotAddresses) {
  EXPECT_TRUE(parse({"HTTPS://example.org/", "ftp://example.org/", "example.org", "FILE:///etc/passwd"})
                  .addresses.empty());
}

TEST(CommandLine, OnlyTheFirstOfTwoAddressesIsHandedOverButAllAreKept) {
  // Junk between two addresses is left out without ending the search, and the order of the rest is
  // kept.
  const CommandLine line = parse({"https://a.example/", "junk", "lumra://newtab"});
  EXPECT_EQ(line.first_address(), "https://a.example/");
  EXPECT_EQ(line.addresses, (Addresses{"https://a.example/", "lumra://newtab"}));
}

TEST(CommandLine, RunOpensEveryAddressButNeverTheProfileValueOrFlags) {
  // A profile, its id, an address, a flag and a second address.
  const CommandLine line = parse({"--profile", "Work", "https://a.example/", "--guest", "http://b.example/"});
  EXPECT_EQ(line.addresses, (Addresses{"https://a.example/", "http://b.example/"}));
  EXPECT_EQ(line.profile_id, "guest");
}

TEST(CommandLine, CleanupGuestAsTheLastArgumentHasNoFolder) {
  // The option counts even without a folder. The caller has to check cleanup_folder, which is
  // empty here, before using it.
  const CommandLine line = parse({"https://a.example/", "--cleanup-guest"});
  EXPECT_TRUE(line.cleanup_mode);
  EXPECT_FALSE(line.cleanup_folder.has_value());
}

TEST(CommandLine, CleanupGuestTakesTheNextArgumentAndNothingElseHappens) {
  // Clean-up mode leaves the other fields at their defaults: the earlier --guest has no effect,
  // and the address after the folder isn't collected.
  const CommandLine line = parse({"--guest", "--cleanup-guest", "/tmp/lumra-guest-1-2", "https://a.example/"});
  EXPECT_TRUE(line.cleanup_mode);
  EXPECT_EQ(line.cleanup_folder, "/tmp/lumra-guest-1-2");
  EXPECT_FALSE(line.guest);
  EXPECT_TRUE(line.addresses.empty());
}

TEST(CommandLine, CleanupGuestAnywhereWinsEvenAsAProfileValue) {
  // The exception to the rule that --profile takes any value: clean-up is looked for before the
  // other options are read.
  const CommandLine line = parse({"--profile", "--cleanup-guest", "/tmp/lumra-guest-1-2"});
  EXPECT_TRUE(line.cleanup_mode);
  EXPECT_EQ(line.cleanup_folder, "/tmp/lumra-guest-1-2");
}

TEST(CommandLine, TheProgramPathIsNeverAnOption) {
  // The only element stands where the program path belongs, so it is skipped although it reads
  // like an option.
  const CommandLine line = parse_command_line(std::vector<std::string>{"--guest"});
  EXPECT_FALSE(line.guest);
}

// One row of the table below. An empty accepted means that the filter refuses the argument.
struct UrlCase {
  std::string argument;
  std::optional<std::string> accepted;
};

class AcceptCliUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AcceptCliUrl, KeepsOnlyTrimmedWebAndInternalAddresses) {
  EXPECT_EQ(accept_cli_url(GetParam().argument), GetParam().accepted) << GetParam().argument;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptCliUrl,
    ::testing::Values(UrlCase{"https://example.org/", "https://example.org/"},
                      UrlCase{"http://example.org", "http://example.org"},
                      UrlCase{"http://", "http://"},
                      UrlCase{"lumra://newtab", "lumra://newtab"},
                      UrlCase{"  https://a.example/  ", "https://a.example/"},
                      UrlCase{"\t\r\nhttps://a.example/\n", "https://a.example/"},
                      UrlCase{"\u00A0https://a.example/\u3000", "https://a.example/"},
                      UrlCase{"\u2028lumra://search?q=x\u205F", "lumra://search?q=x"},
                      UrlCase{"https://a.example/ b", "https://a.example/ b"},
                      UrlCase{"https://пример.рф/", "https://пример.рф/"},
                      UrlCase{"HTTPS://example.org/", std::nullopt},
                      UrlCase{"Http://example.org/", std::nullopt},
                      UrlCase{"LUMRA://newtab", std::nullopt},
                      UrlCase{"ftp://example.org/", std::nullopt},
                      UrlCase{"file:///etc/passwd", "file:///etc/passwd"},
                      UrlCase{"FILE:///etc/passwd", std::nullopt},
                      UrlCase{"file:/etc/passwd", std::nullopt},
                      UrlCase{"javascript:alert(1)", std::nullopt},
                      UrlCase{"example.org", std::nullopt},
                      UrlCase{"https:/example.org", std::nullopt},
                      UrlCase{"http:", std::nullopt},
                      UrlCase{"", std::nullopt},
                      UrlCase{"   ", std::nullopt},
                      UrlCase{"\u200Bhttps://a.example/", std::nullopt},  // zero-width space is not white space
                      UrlCase{"\xE0\x80\xA0https://a.example/", std::nullopt},  // an overlong blank is not a blank
                      UrlCase{"--profile", std::nullopt}));

// What the desktop hands over for "open with": plain paths of existing files,
// read against the folder the program was started in.
TEST(CommandLine, PlainPathsOfExistingFilesOpenAsFileAddresses) {
  // Plain testing means lumra::testing here, which is why the Google Test names above are written
  // with a leading ::.
  testing::TempDir dir;
  testing::write_file(dir.path() / "Отчёт за #1 100%.html", "<p>x</p>");
  // A real file with an option's name, needed for the last check of this test.
  testing::write_file(dir.path() / "--guest", "");
  std::filesystem::create_directories(dir.path() / "sub");
  const std::string folder = dir.path().string();
  // Each UTF-8 byte outside ASCII is percent-encoded, so the first letter О becomes %D0%9E. The
  // blank, # and % become %20, %23 and %25; a bare # would start a fragment and cut the file name
  // short. The folder is inserted unencoded, so its path must hold no character that needs
  // encoding.
  const std::string encoded = "file://" + folder + "/%D0%9E%D1%82%D1%87%D1%91%D1%82%20%D0%B7%D0%B0%20%231%20100%25.html";

  struct Case {
    std::string argument;
    std::optional<std::string> opened;
  };
  // The relative name, the path with a detour through sub and the absolute path must all end as
  // the same address, so the dot segments are resolved before encoding.
  const Case cases[] = {
      {"Отчёт за #1 100%.html", encoded},
      {"./sub/../Отчёт за #1 100%.html", encoded},
      {folder + "/Отчёт за #1 100%.html", encoded},
      {"missing.html", std::nullopt},
      {"sub", std::nullopt},  // a folder is no page
      {"", std::nullopt},
      {"https://a.example/", "https://a.example/"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli_address(c.argument, dir.path()), c.opened) << c.argument;

  // An option stays an option even when a file of its name lies there.
  const std::vector<std::string> args = {"/usr/bin/lumra", "--guest", "Отчёт за #1 100%.html", "missing.html"};
  // The folder is passed in, so the result doesn't depend on where the test program was started.
  // The missing file is dropped and leaves one address.
  const CommandLine line = parse_command_line(args, dir.path());
  EXPECT_TRUE(line.guest);
  EXPECT_EQ(line.addresses, (Addresses{encoded}));
}

}  // namespace
}  // namespace lumra::entry
