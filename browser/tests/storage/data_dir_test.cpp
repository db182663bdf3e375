/*
 * Checks where the data directory is placed and what is brought into it when it is first made.
 * Environment values come from a map, so the results do not depend on the machine. The first tests
 * only compute paths; the resolve and migration tests let resolve_data_dir work under a temporary
 * base, the same folder in which it looks for the legacy folders and creates the new one. The last
 * tests exercise two helpers alone, the tree copy and the making of private folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/env_config.hpp"
#include "storage/data_dir.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Builds a configuration from the map alone. A name not in the map gives nullopt, which keeps an
// unset variable distinct from one set to an empty string; several tests below depend on that
// difference.
base::EnvConfig env_with(const std::map<std::string, std::string>& values) {
  return base::env_config_from([&](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

// The mask leaves only the read, write and execute bits. A setgid bit inherited from the parent
// folder would otherwise make the comparison with owner_all fail.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST(DataDirBase, TheOverrideNamesTheFolderUnderWhichTheDataDirectoryLies) {
  const base::EnvConfig env = env_with({{"LUMRA_DATA_DIR", "/srv/x"}, {"XDG_DATA_HOME", "/xdg"}});
  EXPECT_EQ(data_dir_base(env), fs::path("/srv/x"));
  // The override replaces the base only; the application folder is still added, so /srv/x becomes
  // /srv/x/Lumra.
  EXPECT_EQ(data_dir_path(env), fs::path("/srv/x/Lumra"));
}

TEST(DataDirBase, AnEmptyOverrideBehavesAsUnset) {
  EXPECT_EQ(data_dir_path(env_with({{"LUMRA_DATA_DIR", ""}, {"XDG_DATA_HOME", "/xdg"}})), fs::path("/xdg/Lumra"));
}

TEST(DataDirBase, XdgDataHomeThenTheHomeFolderThenTheCurrentFolder) {
  EXPECT_EQ(data_dir_base(env_with({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}})), fs::path("/xdg"));
  // The XDG rules ignore a relative XDG_DATA_HOME.
  EXPECT_EQ(data_dir_base(env_with({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}})),
            fs::path("/home/u/.local/share"));
  EXPECT_EQ(data_dir_base(env_with({{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}})), fs::path("/home/u/.local/share"));
  // With no variable set there is still an answer, the current folder, so callers need no error
  // path here.
  EXPECT_EQ(data_dir_base(env_with({})), fs::path("."));
}

TEST(SystemTempDir, TmpdirWhenAbsoluteElseSlashTmp) {
  EXPECT_EQ(system_temp_dir(env_with({{"TMPDIR", "/var/t"}})), fs::path("/var/t"));
  // A relative TMPDIR is ignored like a relative XDG_DATA_HOME, as it would change meaning with
  // the working directory.
  EXPECT_EQ(system_temp_dir(env_with({{"TMPDIR", "t"}})), fs::path("/tmp"));
  EXPECT_EQ(system_temp_dir(env_with({})), fs::path("/tmp"));
}

TEST(ResolveDataDir, CreatesThePrivateFolderWithItsParents) {
  TempDir dir;
  // Neither a nor b exists yet, so the call has to make the parents too.
  const fs::path base = dir / "a" / "b";
  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.string()}}));
  EXPECT_EQ(data, base / "Lumra");
  EXPECT_TRUE(fs::is_directory(data));
  // owner_all is 0700: group and others get no access at all.
  EXPECT_EQ(mode_of(data), fs::perms::owner_all);
}

TEST(ResolveDataDir, NeverFailsWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file in place of a parent folder makes creation fail even for root, which a folder
  // without write permission would not.
  write_file(dir / "file", "x");
  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", (dir / "file").string()}}));
  // The path comes back even though nothing exists there, so a caller cannot take the returned
  // path as proof of a usable folder.
  EXPECT_EQ(data, dir / "file" / "Lumra");
  EXPECT_FALSE(fs::exists(data));
}

TEST(Migration, FenikIsMovedAndMalovestriIgnored) {
  TempDir base;
  // Both legacy folders are present with different contents, so the text read back tells which one
  // was used.
  fs::create_directories(base / "Fenik" / "profiles" / "Work");
  write_file(base / "Fenik" / "store.json", "fenik");
  write_file(base / "Fenik" / "profiles" / "Work" / "store.json", "work");
  fs::create_directories(base / "Malovestri");
  write_file(base / "Malovestri" / "store.json", "malovestri");

  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.path().string()}}));
  // The folder is moved whole, nested profiles included, so nothing is left under the old name.
  EXPECT_FALSE(fs::exists(base / "Fenik"));
  EXPECT_EQ(read_file(data / "store.json"), "fenik");
  EXPECT_EQ(read_file(data / "profiles" / "Work" / "store.json"), "work");
  EXPECT_EQ(read_file(base / "Malovestri" / "store.json"), "malovestri");
}

TEST(Migration, MalovestriGivesItsStoreAndTheFirstLevelOfUserscripts) {
  TempDir base;
  const fs::path legacy = base / "Malovestri";
  fs::create_directories(legacy / "userscripts" / "sub");
  write_file(legacy / "store.json", "{}");
  write_file(legacy / "userscripts" / "a.user.js", "a");
  // One level down inside userscripts: only files directly in that folder are taken over.
  write_file(legacy / "userscripts" / "sub" / "b.user.js", "b");
  write_file(legacy / "other.txt", "not copied");

  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.path().string()}}));
  EXPECT_EQ(read_file(data / "store.json"), "{}");
  EXPECT_EQ(read_file(data / "userscripts" / "a.user.js"), "a");
  EXPECT_FALSE(fs::exists(data / "userscripts" / "sub"));
  // The source has no vault.json, and its absence must not produce an empty one.
  EXPECT_FALSE(fs::exists(data / "vault.json"));
  EXPECT_FALSE(fs::exists(data / "other.txt"));
  EXPECT_TRUE(fs::exists(legacy / "store.json"));  // the legacy folder stays
}

TEST(Migration, TannerwoldeOnlyWhenMalovestriIsAbsent) {
  TempDir base;
  // Each folder holds a different letter. With both present "m" must win; in the second half only
  // this folder exists and "t" comes through.
  fs::create_directories(base / "Tannerwolde");
  write_file(base / "Tannerwolde" / "vault.json", "t");
  fs::create_directories(base / "Malovestri");
  write_file(base / "Malovestri" / "vault.json", "m");
  EXPECT_EQ(read_file(resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.path().string()}})) / "vault.json"), "m");

  TempDir only;
  fs::create_directories(only / "Tannerwolde");
  write_file(only / "Tannerwolde" / "vault.json", "t");
  EXPECT_EQ(read_file(resolve_data_dir(env_with({{"LUMRA_DATA_DIR", only.path().string()}})) / "vault.json"), "t");
}

TEST(Migration, AnExistingDataDirectoryIsNeverMigratedInto) {
  TempDir base;
  // An empty folder is enough to block the migration: what counts is that the directory exists,
  // not what it holds.
  fs::create_directories(base / "Lumra");
  fs::create_directories(base / "Fenik");
  write_file(base / "Fenik" / "store.json", "fenik");
  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.path().string()}}));
  EXPECT_TRUE(fs::is_empty(data));
  EXPECT_TRUE(fs::exists(base / "Fenik" / "store.json"));
}

TEST(Migration, NothingToMigrateGivesAnEmptyDataDirectory) {
  TempDir base;
  const fs::path data = resolve_data_dir(env_with({{"LUMRA_DATA_DIR", base.path().string()}}));
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(fs::is_empty(data));
}

TEST(CopyDirRecursive, CopiesTheTreeAndKeepsLinksAsLinks) {
  TempDir dir;
  const fs::path source = dir / "src";
  fs::create_directories(source / "a" / "b");
  write_file(source / "top.txt", "top");
  write_file(source / "a" / "b" / "deep.txt", "deep");
  // The link points outside the source tree. If the copy followed it, dst/link would be a real
  // folder with its own copy of the file instead of a link.
  TempDir outside;
  write_file(outside / "secret", "s");
  fs::create_directory_symlink(outside.path(), source / "link");

  copy_dir_recursive(source, dir / "dst");
  EXPECT_EQ(read_file(dir / "dst" / "top.txt"), "top");
  EXPECT_EQ(read_file(dir / "dst" / "a" / "b" / "deep.txt"), "deep");
  EXPECT_TRUE(fs::is_symlink(dir / "dst" / "link"));
  EXPECT_EQ(fs::read_symlink(dir / "dst" / "link"), outside.path());
}

TEST(CopyDirRecursive, AMissingSourceLeavesAnEmptyTarget) {
  TempDir dir;
  copy_dir_recursive(dir / "none", dir / "dst");
  // A missing source is not an error, and the target folder is made all the same.
  EXPECT_TRUE(fs::is_directory(dir / "dst"));
  EXPECT_TRUE(fs::is_empty(dir / "dst"));
}

TEST(CreatePrivateDirs, MakesMissingFoldersWithMode0700) {
  TempDir dir;
  ASSERT_TRUE(create_private_dirs(dir / "x" / "y"));
  // Parents made on the way get 0700 as well, not just the last folder.
  EXPECT_EQ(mode_of(dir / "x"), fs::perms::owner_all);
  EXPECT_EQ(mode_of(dir / "x" / "y"), fs::perms::owner_all);
  // Folders that already exist count as success, so the call can be repeated.
  EXPECT_TRUE(create_private_dirs(dir / "x" / "y"));
  // A file in the middle of the path cannot become a folder, and the failure is reported by the
  // return value.
  write_file(dir / "f", "");
  EXPECT_FALSE(create_private_dirs(dir / "f" / "z"));
}

}  // namespace
}  // namespace lumra::storage
