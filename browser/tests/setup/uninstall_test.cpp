/*
 * Drives installer_main through whole install and uninstall runs inside a temporary HOME and
 * checks what is left on disk. Most tests install first, change the folder or the context as a
 * user might, then uninstall and compare files, menu entries, the install record and the messages
 * shown. The manifest in the install folder decides which files may be deleted, while the record
 * in the user's configuration remembers the folder and the parent folders that were created. Two
 * tests skip the full run and feed a crafted record or manifest straight to the functions that act
 * on it.
 */
#include <gtest/gtest.h>

#include "setup/install_record.hpp"
#include "setup/installer.hpp"
#include "setup/manifest.hpp"
#include "setup_home.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::SetupHome;
using testing::put_file;

// One installer session: every run shares the same home, context and message list, so state
// carries over between runs as it does on a real machine. The payload's span points into program
// and ui.message captures this, so an instance must stay where it was built.
struct Uninstall {
  SetupHome h;
  std::vector<std::string> messages;
  SetupContext context;
  SetupUi ui;
  std::string program = "browser";
  std::string program_hash;
  std::vector<Payload> payloads;

  Uninstall() {
    put_file(h.root.path() / "lumra-setup", "installer");
    const auto span = std::span(reinterpret_cast<const unsigned char*>(program.data()), program.size());
    program_hash = sha256_hex(span);
    payloads = {{kBrowserFile, span, program_hash, true}};
    context.env = h.env();
    context.payloads = payloads;
    context.self = h.root.path() / "lumra-setup";
    // The engine library is reported as present, so the outcome does not depend on what the test
    // machine has installed.
    context.engine_present = [] { return true; };
    ui.message = [this](const std::string& text) { messages.push_back(text); };
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "lumra-setup");
    return installer_main(args, context, ui);
  }
};

TEST(SetupUninstall, RemovesWhatItInstalledAndNothingElse) {
  Uninstall t;
  const fs::path dir = t.h.share() / "lumra";
  // Without --dir the install goes to "lumra" under the share folder, which is what dir names.
  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  put_file(dir / "notes.txt", "the user's");
  put_file(dir / "bin" / "plugin.so", "the user's");
  put_file(t.h.data_dir() / "profiles" / "work" / "store.json", "profile");
  put_file(t.h.share() / "applications" / "other.desktop", "[Desktop Entry]\n");
  // The store.json left after the install is kept here to prove that uninstalling does not touch
  // it.
  const std::string seed = read_file(t.h.data_dir() / "store.json");

  // The installed uninstaller finds its folder from where it runs.
  t.context.self = dir / kUninstallFile;
  ASSERT_EQ(t.run({"--uninstall"}), 0);
  // The whole list is compared, so this also shows that the install with --yes said nothing.
  // Uninstalling without --yes reports success; with --yes it stays silent, as a later test
  // checks.
  EXPECT_EQ(t.messages, std::vector<std::string>{"LUMRA удалён"});
  EXPECT_FALSE(fs::exists(dir / kBrowserFile));
  EXPECT_FALSE(fs::exists(dir / kUninstallFile));
  EXPECT_FALSE(fs::exists(dir / kManifestFile));
  EXPECT_EQ(read_file(dir / "notes.txt"), "the user's");
  EXPECT_EQ(read_file(dir / "bin" / "plugin.so"), "the user's");
  EXPECT_FALSE(fs::exists(t.h.share() / "applications" / "lumra.desktop"));
  EXPECT_FALSE(fs::exists(t.h.home() / "Desktop" / "lumra.desktop"));
  EXPECT_TRUE(fs::exists(t.h.share() / "applications" / "other.desktop"));
  EXPECT_FALSE(read_install_location(t.context.env));
  EXPECT_EQ(read_file(t.h.data_dir() / "store.json"), seed);
  EXPECT_EQ(read_file(t.h.data_dir() / "profiles" / "work" / "store.json"), "profile");

  // The user's files left behind keep a new install out of the folder;
  // without them the folder goes too.
  t.messages.clear();
  t.context.self = t.h.root.path() / "lumra-setup";
  // The manifest is gone and notes.txt and bin/plugin.so remain, so the folder counts as someone
  // else's and the install is refused.
  EXPECT_EQ(t.run({"--yes", "--no-launch"}), 1);
  fs::remove(dir / "notes.txt");
  fs::remove_all(dir / "bin");
  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  // The program now runs from outside the install folder, so --dir names the folder to remove.
  ASSERT_EQ(t.run({"--uninstall", "--yes", "--dir", dir.string()}), 0);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::exists(t.h.data_dir() / "store.json"));
}

// A fresh account: the install made the folder's parents, the menu's
// folder and its record's folder. Uninstall takes back those left empty and
// keeps those the user has put something in since, and the profile.
TEST(SetupUninstall, FoldersTheInstallMadeGoWhenEmpty) {
  for (const bool user_files : {false, true}) {
    SCOPED_TRACE(user_files);
    Uninstall t;
    const fs::path dir = t.h.home() / "programs" / "web" / "lumra";
    // Precondition for the check at the end: only if the install itself creates .config does its
    // removal prove anything.
    ASSERT_FALSE(fs::exists(t.h.home() / ".config"));
    ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir", dir.string()}), 0);
    ASSERT_TRUE(fs::exists(t.h.share() / "applications" / "lumra.desktop"));
    // Installing again finds every folder there already and must not forget them.
    ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir", dir.string()}), 0);
    if (user_files) {
      put_file(t.h.home() / "programs" / "notes.txt", "the user's");
      put_file(t.h.share() / "applications" / "other.desktop", "[Desktop Entry]\n");
    }
    ASSERT_EQ(t.run({"--uninstall", "--yes", "--dir", dir.string()}), 0);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(t.h.home() / "programs" / "web"));
    // notes.txt keeps "programs" in the second pass, while "web" below it is empty and goes in
    // both. The expected result is therefore simply the value of user_files.
    EXPECT_EQ(fs::exists(t.h.home() / "programs"), user_files);
    EXPECT_EQ(fs::exists(t.h.share() / "applications"), user_files);
    EXPECT_FALSE(fs::exists(t.h.home() / ".config"));
    EXPECT_TRUE(fs::exists(t.h.data_dir() / "store.json"));
    EXPECT_TRUE(fs::exists(t.h.home() / "Desktop"));  // there before the install
  }
}

// A record names only whole paths; whatever it lists, only empty folders go.
TEST(SetupUninstall, TheRecordsFolderListRemovesOnlyEmptyFolders) {
  SetupHome h;
  put_file(h.home() / "full" / "keep.txt", "x");
  fs::create_directories(h.home() / "empty" / "inner");
  // "empty" is listed before "empty/inner", though it can only be removed once the inner folder is
  // gone, so removal cannot simply follow the listed order.
  const std::string record = "[LUMRA]\nInstallLocation=/x\nCreatedFolders=" +
                             escape_key_value((h.home() / "full").string() + "\n" + (h.home() / "empty").string() +
                                              "\n" + (h.home() / "empty" / "inner").string() + "\nrelative\n") +
                             "\n";
  const auto folders = created_folders_in(record);
  // Four paths go in and three come out: "relative" is dropped, and the newline at the end adds no
  // blank entry.
  ASSERT_EQ(folders.size(), 3u);
  // An empty folder of that name in the working directory would disappear if the relative entry
  // were followed.
  fs::create_directories(fs::current_path() / "relative");
  remove_empty_folders(folders);
  EXPECT_TRUE(fs::exists(h.home() / "full" / "keep.txt"));
  EXPECT_FALSE(fs::exists(h.home() / "empty"));
  EXPECT_TRUE(fs::exists(fs::current_path() / "relative"));
  fs::remove(fs::current_path() / "relative");
}

TEST(SetupUninstall, RefusesFoldersThatAreNotOurs) {
  Uninstall t;
  // Files named like ours without the manifest: nothing is deleted.
  const fs::path lookalike = t.h.root.path() / "apps" / "lumra";
  put_file(lookalike / "bin" / "lumra", "someone else's");
  put_file(lookalike / "uninstall", "someone else's");
  put_file(lookalike / "data.txt", "someone else's");
  EXPECT_EQ(t.run({"--uninstall", "--lang=en", "--dir=" + lookalike.string()}), 1);
  EXPECT_EQ(t.messages, std::vector<std::string>{"No LUMRA files found in " + lookalike.string() +
                                                 ".\nUninstall cancelled to avoid deleting other files."});
  EXPECT_EQ(read_file(lookalike / "bin" / "lumra"), "someone else's");
  EXPECT_EQ(read_file(lookalike / "uninstall"), "someone else's");

  // These paths are refused for what they are, with a different message from the one for a missing
  // manifest: system folders, and the profile folder with anything below it. The error is shown
  // despite --yes.
  for (const fs::path& unsafe : {fs::path("/"), fs::path("/usr"), t.h.data_dir(), t.h.data_dir() / "profiles"}) {
    t.messages.clear();
    EXPECT_EQ(t.run({"--uninstall", "--yes", "--dir=" + unsafe.string()}), 1) << unsafe;
    EXPECT_EQ(t.messages,
              std::vector<std::string>{"Не удалось определить папку установки LUMRA. Удаление отменено."});
  }
}

TEST(SetupUninstall, FolderDeletedByHandStillLosesItsEntriesAndRecord) {
  Uninstall t;
  const fs::path dir = t.h.root.path() / "apps" / "lumra";
  ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir=" + dir.string()}), 0);
  // A second install elsewhere keeps its own entries.
  fs::remove_all(dir);
  // Neither --dir nor the program's own location leads to the install now, which leaves the record
  // as the source.
  t.context.self = t.h.root.path() / "Downloads" / "lumra-setup";
  ASSERT_EQ(t.run({"--uninstall", "--yes"}), 0);  // the record names the folder
  EXPECT_TRUE(t.messages.empty());
  EXPECT_FALSE(fs::exists(t.h.share() / "applications" / "lumra.desktop"));
  EXPECT_FALSE(fs::exists(t.h.home() / "Desktop" / "lumra.desktop"));
  EXPECT_FALSE(read_install_location(t.context.env));
}

TEST(SetupUninstall, EntriesOfAnotherInstallStay) {
  Uninstall t;
  const fs::path first = t.h.root.path() / "one" / "lumra";
  const fs::path second = t.h.root.path() / "two" / "lumra";
  ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir=" + first.string()}), 0);
  ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir=" + second.string()}), 0);  // entries now start "two"
  // There is one record and one set of entries, both pointing at "two" by now. Uninstalling "one"
  // has to compare them with its own folder before removing them.
  ASSERT_EQ(t.run({"--uninstall", "--yes", "--dir=" + first.string()}), 0);
  EXPECT_TRUE(fs::exists(t.h.share() / "applications" / "lumra.desktop"));
  EXPECT_EQ(read_install_location(t.context.env), second.string());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second / kBrowserFile));
}

TEST(SetupUninstall, ManifestLinesOutsideTheFolderAreIgnored) {
  SetupHome h;
  const fs::path dir = h.root.path() / "app";
  put_file(h.root.path() / "victim.txt", "outside");
  put_file(dir / "bin" / "lumra", "ours");
  fs::create_directories(dir / "sub");
  put_file(dir / "sub" / "inside.txt", "inside a listed folder");
  // A folder of the install replaced by a link to somewhere else.
  put_file(h.root.path() / "elsewhere" / "lumra", "outside, reached through a link");
  fs::create_symlink(h.root.path() / "elsewhere", dir / "lib");
  // Five lines go in and three survive reading: the one with ".." and the absolute one are
  // dropped. "lib/lumra" passes as text, so the link has to be noticed when files are removed.
  ASSERT_TRUE(write_manifest(
      dir, {"../victim.txt", h.root.path().string() + "/victim.txt", "bin/lumra", "sub", "lib/lumra"}));
  EXPECT_EQ(read_manifest(dir), std::vector<std::string>({"bin/lumra", "sub", "lib/lumra"}));
  // The result is false here, with "sub" and the linked file listed but still in place.
  EXPECT_FALSE(remove_listed_install(dir));
  EXPECT_EQ(read_file(h.root.path() / "victim.txt"), "outside");
  EXPECT_EQ(read_file(h.root.path() / "elsewhere" / "lumra"), "outside, reached through a link");
  EXPECT_EQ(read_file(dir / "sub" / "inside.txt"), "inside a listed folder");
  // Just "bin/lumra" was listed, so the folder it emptied is removed along with it.
  EXPECT_FALSE(fs::exists(dir / "bin"));
}

}  // namespace
}  // namespace lumra::setup
