/*
 * Checks the file that holds the wrapping key, through the one function that either loads it or
 * creates it. The tests pin down the layout and permissions of a new file, agreement between
 * threads that race to create it, and refusal of files or folders that are links, malformed,
 * readable by others or owned by someone else. A refused file must be left as it was, because
 * replacing it would make everything wrapped with the old key unreadable. The last test covers how
 * the default folder is chosen.
 */
#include "platform/secrets/wrapping_key_file.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace lumra::platform::secrets {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Uses lstat, so a link would report its own mode and not that of its target. The mask drops the
// file type bits and keeps the permission, setuid, setgid and sticky bits. If the call fails, the
// zeroed struct gives 0, which matches none of the expected modes.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The members are initialised in the order written, each from the one before, so they must not be
// reordered. Nothing is created on disk below the temporary folder: the parent "cfg" is missing
// too until a test or the code under test makes it.
class WrappingKeyFile : public ::testing::Test {
 protected:
  TempDir temp;
  fs::path dir = temp / "cfg" / "lumra-secrets";
  fs::path file = dir / kWrappingKeyFileName;
};

TEST_F(WrappingKeyFile, CreatedPrivateAndStable) {
  const auto first = load_or_create_wrapping_key(dir);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  // 8 bytes of magic and 32 bytes of key.
  EXPECT_EQ(fs::file_size(file), 40u);
  EXPECT_EQ(testing::read_file(file).substr(0, 8), "LUMRAWK1");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  const auto second = load_or_create_wrapping_key(dir);
  ASSERT_TRUE(second);
  // The second call finds the file and must return the stored key, not make a new one.
  EXPECT_EQ(*first, *second);
}

TEST_F(WrappingKeyFile, RacingFirstUsersAgreeOnOneKey) {
  // Each round starts from a missing file; every thread must end up with
  // the one key that was linked into place, never a half-written one.
  for (int round = 0; round < 10; ++round) {
    const fs::path round_dir = temp / ("race-" + std::to_string(round));
    // Sized before any thread starts, so the references to the slots stay valid. Each thread
    // writes its own slot only, which is why no lock is needed.
    std::vector<std::optional<base::SecretKey32>> keys(6);
    std::vector<std::thread> threads;
    for (auto& slot : keys) {
      threads.emplace_back([&slot, &round_dir] {
        auto key = load_or_create_wrapping_key(round_dir);
        // A failed call leaves the slot empty, and the check after the join reports it on the main
        // thread.
        if (key) slot = *key;
      });
    }
    // All threads must finish before the slots are read, and before round_dir, which they hold by
    // reference, goes out of scope.
    for (auto& t : threads) t.join();
    for (const auto& k : keys) {
      ASSERT_TRUE(k.has_value());
      EXPECT_EQ(*k, *keys[0]);
    }
    // The threads that lost the race must have removed their temporary files as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(round_dir), fs::directory_iterator()), 1);
  }
}

TEST_F(WrappingKeyFile, LooseFolderModeIsTightened) {
  // The mode is set by a separate chmod because the one given at creation depends on the umask. A
  // loose folder is repaired, whereas a loose key file is refused, as
  // BadFilesAreRefusedNotReplaced shows.
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(load_or_create_wrapping_key(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(WrappingKeyFile, SymlinkIsRefusedAndItsTargetUntouched) {
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  const fs::path target = temp / "elsewhere.key";
  // The target is a valid key file with the right size, magic and mode, so the link is the only
  // possible reason for the refusal.
  testing::write_file(target, "LUMRAWK1" + std::string(32, 'k'));
  ::chmod(target.c_str(), 0600);
  fs::create_symlink(target, file);

  const auto key = load_or_create_wrapping_key(dir);
  ASSERT_FALSE(key);
  EXPECT_NE(key.error().find("ссылка"), std::string::npos) << key.error();
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(testing::read_file(target), "LUMRAWK1" + std::string(32, 'k'));
}

TEST_F(WrappingKeyFile, FolderThatIsASymlinkIsRefused) {
  const fs::path real = temp / "real";
  fs::create_directories(real);
  // The link needs an existing parent to be created in.
  fs::create_directories(dir.parent_path());
  fs::create_directory_symlink(real, dir);
  EXPECT_FALSE(load_or_create_wrapping_key(dir));
  // The refusal must come before anything is written through the link.
  EXPECT_FALSE(fs::exists(real / kWrappingKeyFileName));
}

TEST_F(WrappingKeyFile, BadFilesAreRefusedNotReplaced) {
  // Each case breaks one rule and keeps the others: mode 0644 with good content, 8 + 31 = 39 bytes
  // where 40 are needed, or a magic that differs in its last character.
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
  };
  const Case cases[] = {
      {"readable by others", "LUMRAWK1" + std::string(32, 'k'), 0644},
      {"too short", "LUMRAWK1" + std::string(31, 'k'), 0600},
      {"wrong magic", "LUMRAWK2" + std::string(32, 'k'), 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir);
    testing::write_file(file, c.content);
    ::chmod(file.c_str(), c.mode);
    EXPECT_FALSE(load_or_create_wrapping_key(dir));
    EXPECT_EQ(testing::read_file(file), c.content);
    // The next case, and its chmod, must start from a new file.
    fs::remove(file);
  }
}

// Starts from a key file the code made itself, so that ownership is the only thing changed. The
// folder is then given away too, which must also be refused. Only root can do this, hence the
// skips.
TEST_F(WrappingKeyFile, FileOfAnotherOwnerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  ASSERT_TRUE(load_or_create_wrapping_key(dir));
  ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const auto key = load_or_create_wrapping_key(dir);
  ASSERT_FALSE(key);
  EXPECT_NE(key.error().find("другому пользователю"), std::string::npos) << key.error();

  ASSERT_EQ(::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_FALSE(load_or_create_wrapping_key(dir));
}

TEST(WrappingKeyDir, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned. From here on the pointer
  // only tells whether the variable was set.
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
  EXPECT_EQ(default_wrapping_key_dir().value(), fs::path("/tmp/cfg-home/lumra-secrets"));
  ::setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
  const auto fallback = default_wrapping_key_dir();
  // The expected path can be built only from an absolute HOME, so without one the fallback is not
  // checked.
  if (std::getenv("HOME") != nullptr && std::getenv("HOME")[0] == '/') {
    EXPECT_EQ(fallback.value(), fs::path(std::getenv("HOME")) / ".config" / "lumra-secrets");
  }
  // A variable that was not set is removed again rather than left empty.
  if (saved) ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lumra::platform::secrets
