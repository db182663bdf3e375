/*
 * Exercises the atomic writer and the two readers on real files, with a fresh temporary folder for
 * each test that touches the disk. A write goes to a neighbouring temporary file first and is then
 * renamed over the target, so the tests check the target's bytes and mode and also that no
 * temporary file stays behind. Fixtures are made and checked with the separate helpers in
 * lumra::testing, so a fault in the reader under test cannot hide one in the writer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using lumra::base::atomic_temp_path;
using lumra::base::AtomicWriteOptions;
using lumra::base::read_file;
using lumra::base::read_file_tail;
using lumra::base::TempName;
using lumra::base::write_file_atomic;
using lumra::testing::TempDir;

namespace {

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
// regular file with mode 0600 compares equal to 0600.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Sorted because directory iteration has no defined order. Hidden files are listed too, so a stray
// temporary file shows up whatever its name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(AtomicFile, TempNameReplacesTheExtension) {
  EXPECT_EQ(atomic_temp_path("/p/store.json"), fs::path("/p/store.tmp"));
  EXPECT_EQ(atomic_temp_path("/p/session.json"), fs::path("/p/session.tmp"));
  EXPECT_EQ(atomic_temp_path("/p/profiles.json"), fs::path("/p/profiles.tmp"));
  // Just the last extension is replaced: lumra.db.bak gives lumra.db.tmp, not lumra.tmp.
  EXPECT_EQ(atomic_temp_path("/p/lumra.db.bak"), fs::path("/p/lumra.db.tmp"));
}

TEST(AtomicFile, TempNameOfANameWithoutExtensionAppendsTmp) {
  EXPECT_EQ(atomic_temp_path("/p/run"), fs::path("/p/run.tmp"));
  // A leading dot starts a hidden name and not an extension, so the name is kept whole.
  EXPECT_EQ(atomic_temp_path("/p/.hidden"), fs::path("/p/.hidden.tmp"));
}

TEST(AtomicFile, TempNameAppendRuleKeepsTheWholeName) {
  // With the default rule downloads.json and downloads.txt would share downloads.tmp; appending
  // keeps such neighbours apart.
  EXPECT_EQ(atomic_temp_path("/p/downloads.json", TempName::append), fs::path("/p/downloads.json.tmp"));
}

TEST(AtomicFile, WritesANewFileAndLeavesNothingElse) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "store.json", "{\"version\": 3}\n"));
  EXPECT_EQ(lumra::testing::read_file(dir / "store.json"), "{\"version\": 3}\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(AtomicFile, ReplacesAnExistingTarget) {
  TempDir dir;
  // The old text is longer than the new, so writing over it without truncation would leave a
  // visible tail.
  lumra::testing::write_file(dir / "store.json", "old content that is longer than the new");
  ASSERT_TRUE(write_file_atomic(dir / "store.json", "new", AtomicWriteOptions{}.with_flush(false)));
  EXPECT_EQ(lumra::testing::read_file(dir / "store.json"), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
}

TEST(AtomicFile, OverwritesALeftoverTemporaryFile) {
  TempDir dir;
  lumra::testing::write_file(dir / "store.tmp", "leftover from a crash, much longer than the new bytes");
  // The temporary name is predictable, so a file from an interrupted write can already be there.
  // It must be truncated, not refused or appended to.
  ASSERT_TRUE(write_file_atomic(dir / "store.json", "fresh"));
  EXPECT_EQ(lumra::testing::read_file(dir / "store.json"), "fresh");
  EXPECT_FALSE(fs::exists(dir / "store.tmp"));
}

TEST(AtomicFile, WritesEmptyAndBinaryContent) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "empty.json", ""));
  EXPECT_EQ(fs::file_size(dir / "empty.json"), 0u);
  // The explicit length keeps the zero byte; without it the string would end after "a".
  const std::string binary("a\0b\xff\n", 5);
  ASSERT_TRUE(write_file_atomic(dir / "bin.dat", binary));
  EXPECT_EQ(lumra::testing::read_file(dir / "bin.dat"), binary);
}

TEST(AtomicFile, FailedRenameRemovesTheTempAndKeepsTheTarget) {
  TempDir dir;
  // A non-empty folder at the target's path cannot be replaced by a file.
  fs::create_directory(dir / "store.json");
  lumra::testing::write_file(dir / "store.json" / "inside", "keep");
  auto result = write_file_atomic(dir / "store.json", "new bytes");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("store.json"), std::string::npos) << result.error();
  EXPECT_FALSE(fs::exists(dir / "store.tmp"));
  EXPECT_TRUE(fs::is_directory(dir / "store.json"));
  EXPECT_EQ(lumra::testing::read_file(dir / "store.json" / "inside"), "keep");
}

TEST(AtomicFile, MissingFolderIsAnErrorAndCreatesNothing) {
  TempDir dir;
  auto result = write_file_atomic(dir / "missing" / "store.json", "x");
  ASSERT_FALSE(result);
  // The error names the temporary file, because opening that fails before the target is touched. A
  // failed rename names the target instead.
  EXPECT_NE(result.error().find("store.tmp"), std::string::npos) << result.error();
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(AtomicFile, SecretModeIsExactEvenWithAWideLeftoverTemp) {
  TempDir dir;
  lumra::testing::write_file(dir / "passwords.tmp", "old");
  ::chmod((dir / "passwords.tmp").c_str(), 0666);
  // A mode passed to open() counts just when the file is created, so the leftover's 0666 would
  // survive unless the mode is set explicitly as well.
  ASSERT_TRUE(write_file_atomic(dir / "passwords.key", "secret", AtomicWriteOptions{}.with_mode(0600)));
  EXPECT_EQ(mode_of(dir / "passwords.key"), 0600u);
  EXPECT_EQ(lumra::testing::read_file(dir / "passwords.key"), "secret");
}

TEST(AtomicFile, SecretModeReplacesAWiderTarget) {
  TempDir dir;
  lumra::testing::write_file(dir / "passwords.key", "old");
  ::chmod((dir / "passwords.key").c_str(), 0644);
  ASSERT_TRUE(write_file_atomic(dir / "passwords.key", "new", AtomicWriteOptions{}.with_mode(0600)));
  EXPECT_EQ(mode_of(dir / "passwords.key"), 0600u);
}

TEST(AtomicFile, DefaultModeFollowsTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process. It is fixed here to make the result predictable, 0666
  // without 022 being 0644, and restored before the first assertion can leave the test.
  const mode_t old = ::umask(022);
  auto result = write_file_atomic(dir / "plain.json", "x");
  ::umask(old);
  ASSERT_TRUE(result);
  EXPECT_EQ(mode_of(dir / "plain.json"), 0644u);
}

TEST(AtomicFile, ReadFileReturnsTheWholeContent) {
  TempDir dir;
  std::string big(300'000, 'x');
  // The distinct ending shows that the last bytes of a 300,003-byte file arrive, not just the
  // right amount of filler.
  big += "end";
  lumra::testing::write_file(dir / "big.txt", big);
  auto content = read_file(dir / "big.txt", 1 << 20);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, big);
}

TEST(AtomicFile, ReadFileErrors) {
  TempDir dir;
  auto missing = read_file(dir / "nope.json", 1 << 20);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("nope.json"), std::string::npos);
  EXPECT_FALSE(read_file(dir.path(), 1 << 20));

  lumra::testing::write_file(dir / "ten.txt", "0123456789");
  // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. The error gives the
  // bare file name, not the full path.
  EXPECT_TRUE(read_file(dir / "ten.txt", 10));
  auto too_big = read_file(dir / "ten.txt", 9);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "ten.txt: файл больше 9 байт");
}

TEST(AtomicFile, ReadFileTailKeepsTheLastBytes) {
  TempDir dir;
  lumra::testing::write_file(dir / "ten.txt", "0123456789");
  // Four of ten bytes means starting at offset 6. A limit above the file size starts at 0 and is
  // no error. The "?" fallback turns a failed read into a plain mismatch.
  EXPECT_EQ(read_file_tail(dir / "ten.txt", 4).value_or("?"), "6789");
  EXPECT_EQ(read_file_tail(dir / "ten.txt", 10).value_or("?"), "0123456789");
  EXPECT_EQ(read_file_tail(dir / "ten.txt", 64).value_or("?"), "0123456789");
  EXPECT_FALSE(read_file_tail(dir / "nope.txt", 4));
  EXPECT_FALSE(read_file_tail(dir.path(), 4));
}
