/*
 * Runs password checks through real PAM stacks. Tests that need a known outcome write a small
 * service file into a temporary folder and point a PamConfirmation at it, so the listed modules
 * decide and not the machine's setup. Two tests use a default PamConfirmation instead: one for the
 * installed configuration, one for the consent prompt. A refusal comes back as an error with a
 * kind and a detail text.
 */
#include "platform/system/pam_confirmation.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::system {
namespace {

using Kind = PasswordCheckError::Kind;

// A private PAM configuration folder with one service file per test.
class Pam : public ::testing::Test {
 protected:
  testing::TempDir dir;

  // PAM finds a service by its file name in the configuration folder, so the file and the service
  // option must carry the same name.
  PamConfirmation service(const std::string& name, const std::string& rules) {
    testing::write_file(dir / name, rules);
    return PamConfirmation(PamOptions{.service = name, .config_dir = dir.path()});
  }
};

TEST_F(Pam, PermittingServiceConfirms) {
  auto pam = service("permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
  EXPECT_TRUE(pam.check_password("anything"));
}

TEST_F(Pam, DenyingServiceRefusesAsAWrongPassword) {
  auto pam = service("deny", "auth required pam_deny.so\naccount required pam_permit.so\n");
  auto result = pam.check_password("anything");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::wrong_password);
  // The detail may be shown or logged, so the typed password must not appear in it.
  EXPECT_EQ(result.error().detail.find("anything"), std::string::npos);
}

TEST_F(Pam, AccountStepCanRefuseToo) {
  // Authentication passes here and the account step fails: a correct password alone is not enough.
  auto pam = service("expired", "auth required pam_permit.so\naccount required pam_deny.so\n");
  EXPECT_FALSE(pam.check_password("anything"));
}

TEST_F(Pam, AccountComesFromTheUidNotTheEnvironment) {
  auto own = current_account_name();
  ASSERT_TRUE(own);
  // The name was read before these variables change. If the check took the account from the
  // environment, the first service below would refuse and the second would accept.
  testing::ScopedEnv user("USER", std::string("lumra-nobody"));
  testing::ScopedEnv logname("LOGNAME", std::string("lumra-nobody"));
  testing::ScopedEnv username("USERNAME", std::string("lumra-nobody"));
  auto mine = service("mine", "auth required pam_succeed_if.so quiet user = " + *own +
                                  "\naccount required pam_permit.so\n");
  EXPECT_TRUE(mine.check_password("x"));
  auto theirs = service("theirs", "auth required pam_succeed_if.so quiet user = lumra-nobody\n"
                                  "account required pam_permit.so\n");
  EXPECT_FALSE(theirs.check_password("x"));
}

TEST_F(Pam, PasswordReachesTheModulesExactlyAsTyped) {
  auto seen = dir / "seen";
  auto script = dir / "record.sh";
  // With expose_authtok, pam_exec hands the password to the script on standard input, and the
  // script stores those bytes unchanged.
  testing::write_file(script, "#!/bin/sh\ncat > '" + seen.native() + "'\n");
  ::chmod(script.c_str(), 0700);
  auto pam = service("record", "auth required pam_exec.so quiet expose_authtok " + script.native() +
                                   "\naccount required pam_permit.so\n");
  // Outer blanks, Cyrillic letters, quotes and $HOME would each show trimming, re-encoding or
  // expansion by a shell.
  const std::string typed = "  пароль with \"quotes\" and $HOME ";
  ASSERT_TRUE(pam.check_password(typed));
  std::string received = testing::read_file(seen);
  // One closing NUL, if the module sends it, ends the C string and was not typed.
  if (!received.empty() && received.back() == '\0') received.pop_back();
  EXPECT_EQ(received, typed);
}

TEST_F(Pam, PasswordWithANulIsRefusedBeforePam) {
  auto pam = service("permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
  // The length 5 keeps the bytes after the NUL. PAM takes C strings and would see just "ab", which
  // this permitting service would accept, so the refusal has to come first.
  auto result = pam.check_password(std::string("ab\0cd", 5));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, Kind::wrong_password);
}

TEST_F(Pam, InstalledServiceRefusesAWrongPassword) {
  // The system's own configuration (the shipped service file, or PAM's
  // fallback): a made-up password never passes, nor an empty one.
  PamConfirmation pam;
  for (const char* typed : {"lumra-wrong-password", ""}) {
    auto result = pam.check_password(typed);
    ASSERT_FALSE(result) << typed;
    // The exact kind depends on the installed configuration; what is fixed is that our own account
    // was found.
    EXPECT_NE(result.error().kind, Kind::no_account);
  }
}

TEST_F(Pam, ConsentPromptIsNotAvailable) {
  PamConfirmation pam;
  EXPECT_EQ(pam.request_consent("Показать пароль"), ConsentResult::not_available);
}

}  // namespace
}  // namespace lumra::platform::system
