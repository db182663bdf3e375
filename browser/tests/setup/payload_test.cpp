/*
 * Runs the payload writer, its verifier and the uninstaller copy on real files in a temporary
 * folder. A write goes to a ".new" file beside the target, which is then renamed over it; if the
 * rename fails, the target is written directly. The failure cases block one of these steps with a
 * file or folder in the wrong place and check which step and path the error text names.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "setup/payload.hpp"
#include "support/temp_dir.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Failing writes are retried, so the pause is cut to 1 ms to keep the failure tests quick.
constexpr RetryPolicy kQuick{2, std::chrono::milliseconds(1)};

// Keeps the content and hash next to the Payload built from them. The span points into bytes, so
// the object has to outlive each use of payload, and bytes must not change after construction.
struct OwnedPayload {
  std::string bytes;
  std::string hash;
  Payload payload;
  OwnedPayload(std::string_view path, std::string content) : bytes(std::move(content)) {
    const auto span = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hash = sha256_hex(span);
    payload = {path, span, hash, true};
  }
};

TEST(SetupPayload, WritesOverAnOlderFileAndVerifiesLengthAndHash) {
  TempDir dir;
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  OwnedPayload p("bin/lumra", std::string(100000, 'a') + "end");
  const fs::path target = dir / "bin" / "lumra";
  fs::create_directories(target.parent_path());
  write_file(target, "old and longer than nothing");
  // A leftover ".new" must neither block the write nor leak into the result.
  write_file(target.string() + ".new", "left by an interrupted run");
  ASSERT_TRUE(write_payload_file(target, p.payload, kQuick));
  EXPECT_EQ(read_file(target), p.bytes);
  EXPECT_FALSE(fs::exists(target.string() + ".new"));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(verify_payload_file(target, p.payload));

  // A file cut short, and one of the right length with a changed byte.
  write_file(target, p.bytes.substr(0, 10));
  auto short_file = verify_payload_file(target, p.payload);
  ASSERT_FALSE(short_file);
  EXPECT_EQ(short_file.error(), "файл " + target.string() + " записан не полностью (10 из 100003 байт)");
  std::string changed = p.bytes;
  // The length stays 100003, so the length check passes and the hash alone can reveal the change.
  changed[500] = 'b';
  write_file(target, changed);
  auto corrupt = verify_payload_file(target, p.payload);
  ASSERT_FALSE(corrupt);
  EXPECT_NE(corrupt.error().find("SHA-256"), std::string::npos);
  fs::remove(target);
  auto missing = verify_payload_file(target, p.payload);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("не могу проверить " + target.string() + ": ")) << missing.error();
}

TEST(SetupPayload, WriteFailureNamesTheTemporaryFile) {
  TempDir dir;
  OwnedPayload p("x", "bytes");
  // A regular file as the parent makes opening the ".new" file fail even for root, which a
  // permission bit would not.
  write_file(dir / "blocker", "a file where a folder should be");
  const fs::path target = dir / "blocker" / "lumra";
  auto result = write_payload_file(target, p.payload, kQuick);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("не могу записать " + target.string() + ".new: ")) << result.error();
}

TEST(SetupPayload, RenameFailureFallsBackToADirectWrite) {
  TempDir dir;
  OwnedPayload p("x", "payload");
  // A folder in place of the target: the written ".new" file cannot be
  // renamed over it, and the direct write fails as well.
  const fs::path target = dir / "target";
  fs::create_directories(target / "inside");
  auto result = write_payload_file(target, p.payload, kQuick);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("не могу заменить " + target.string() + ": не могу записать ")) << result.error();
  // The message carries both causes: the failed direct write first, then the rename error that led
  // to it.
  EXPECT_NE(result.error().find("(rename: "), std::string::npos);
  EXPECT_FALSE(fs::exists(target.string() + ".new"));
}

TEST(SetupPayload, UninstallerIsACopyUnlessTheProgramIsThatFile) {
  TempDir dir;
  const fs::path installer = dir / "lumra-setup";
  write_file(installer, "installer bytes");
  fs::create_directories(dir / "app");
  ASSERT_TRUE(create_uninstaller(dir / "app", installer));
  EXPECT_EQ(read_file(dir / "app" / "uninstall"), "installer bytes");
  EXPECT_NE(fs::status(dir / "app" / "uninstall").permissions() & fs::perms::owner_exec, fs::perms::none);
  // Started as the installed "uninstall" without --uninstall: the file stays as it is.
  const auto before = fs::last_write_time(dir / "app" / "uninstall");
  ASSERT_TRUE(create_uninstaller(dir / "app", dir / "app" / "uninstall"));
  // Equal content alone would not prove the file was left alone, since a rewrite could produce the
  // same bytes; the unchanged time shows it.
  EXPECT_EQ(fs::last_write_time(dir / "app" / "uninstall"), before);
  EXPECT_EQ(read_file(dir / "app" / "uninstall"), "installer bytes");
  auto missing = create_uninstaller(dir / "app", dir / "gone");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("не могу создать uninstall: ")) << missing.error();
}

}  // namespace
}  // namespace lumra::setup
