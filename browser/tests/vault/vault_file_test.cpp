/*
 * Checks how a vault file reaches the disk: content goes to passwords.tmp beside the target and
 * then takes the target's place. The tests look at the modes of what was created, at which step an
 * error names, and at what remains of the temporary file after success and after failure.
 */
#include "vault/vault_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "vault/test_bytes.hpp"

namespace lumra::vault {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(WriteVaultFile, CreatesMissingFoldersPrivately) {
  testing::TempDir temp;
  const fs::path target = temp / "a" / "b" / "passwords.key";
  ASSERT_TRUE(write_vault_file(target, bytes_of("content")));
  EXPECT_EQ(testing::read_file(target), "content");
  EXPECT_EQ(mode_of(temp / "a"), 0700u);
  EXPECT_EQ(mode_of(temp / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);
  // On success the temporary file has become the target, so no second copy of the content is left
  // behind.
  EXPECT_FALSE(fs::exists(temp / "a" / "b" / "passwords.tmp"));
}

TEST(WriteVaultFile, FailuresNameTheirStep) {
  testing::TempDir temp;
  // A plain file stands where a folder is needed, so the write must stop at the folder step,
  // before any content is written.
  testing::write_file(temp / "not-a-folder", "x");
  const auto no_folder = write_vault_file(temp / "not-a-folder" / "passwords.key", bytes_of("k"));
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("каталог паролей: ")) << no_folder.error();

  // Neither rename nor copy can replace a folder: the temporary file stays.
  fs::create_directories(temp / "p" / "passwords.master");
  const auto blocked = write_vault_file(temp / "p" / "passwords.master", bytes_of("m"));
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("не удалось записать пароли: ")) << blocked.error();
  EXPECT_EQ(testing::read_file(temp / "p" / "passwords.tmp"), "m");
}

TEST(WriteVaultFile, TemporaryFileThatIsALinkIsNotFollowed) {
  testing::TempDir temp;
  fs::create_directories(temp / "p");
  testing::write_file(temp / "elsewhere", "untouched");
  // The link sits at the very name the writer uses for its temporary file. Opening it in the
  // ordinary way would write "k" into the file it points to, so the write must fail instead.
  fs::create_symlink(temp / "elsewhere", temp / "p" / "passwords.tmp");
  EXPECT_FALSE(write_vault_file(temp / "p" / "passwords.key", bytes_of("k")));
  EXPECT_EQ(testing::read_file(temp / "elsewhere"), "untouched");
}

}  // namespace
}  // namespace lumra::vault
