/*
 * Whole installs run through installer_main with small payloads and a separate home, and the
 * results are read back from disk. Installed joins the home, the payloads, the context and the
 * callbacks that record messages and launched programs. Calling run twice on one Installed makes
 * the second call a reinstall. Exit code 0 means the install went through, even if a message was
 * shown on the way. The cases go from a first install with its entries and settings seed through
 * refusals and earlier installs to programs still running from the folder.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/env_config.hpp"
#include "setup/desktop_entry.hpp"
#include "setup/desktop_exec_split.hpp"
#include "setup/install_record.hpp"
#include "setup/installer.hpp"
#include "setup/manifest.hpp"
#include "setup_home.hpp"
#include "storage/data_dir.hpp"
#include "storage/store.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::SetupHome;
using testing::put_file;

// The spans made here point into the program and extension strings without copying them. Those
// strings must stay alive and unchanged while the spans are in use, so change the initial values,
// not a constructed object.
struct FakePayloads {
  std::string program = "#!/bin/sh\necho browser\n";
  std::string extension = "extension bytes";
  std::string program_hash, extension_hash;
  std::vector<Payload> list;
  FakePayloads() {
    // Takes the string by reference because a span over a by-value parameter would dangle once the
    // lambda returned.
    auto span = [](const std::string& s) {
      return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    // Both hashes must be filled before list is built, since its entries take them.
    program_hash = sha256_hex(span(program));
    extension_hash = sha256_hex(span(extension));
    list = {{kBrowserFile, span(program), program_hash, true}, {kExtensionFile, span(extension), extension_hash, false}};
  }
};

// Members are destroyed in reverse order, so the context and the callbacks go before the payloads
// and the home they refer to. The callbacks capture this; a copied Installed would still record
// into the original's vectors, so keep each one where it was built.
struct Installed {
  SetupHome h;
  FakePayloads payloads;
  std::vector<std::string> messages;
  std::vector<fs::path> launched;
  SetupContext context;
  SetupUi ui;

  Installed() {
    // This is the file context.self names. Its text turns up later in kUninstallFile, which shows
    // that the uninstaller is a copy of the running installer.
    put_file(h.root.path() / "lumra-setup", "installer");
    context.env = h.env();
    context.payloads = payloads.list;
    context.self = h.root.path() / "lumra-setup";
    // A wait of one millisecond keeps the case with a failing write quick.
    context.retry = {2, std::chrono::milliseconds(1)};
    // Reported as present by default, so the outcome does not depend on what the machine has
    // installed.
    context.engine_present = [] { return true; };
    // Records the path and reports success without starting anything.
    context.launch = [this](const fs::path& exe) {
      launched.push_back(exe);
      return true;
    };
    ui.message = [this](const std::string& text) { messages.push_back(text); };
  }

  // installer_main expects the program's name first, as in argv. The list is taken by value, so
  // inserting it leaves the caller's copy alone.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "lumra-setup");
    return installer_main(args, context, ui);
  }
};

// Returns the first match in these folders, or nullopt when the tool is absent; the caller then
// logs a warning and does not fail.
std::optional<std::string> validator() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path tool = fs::path(dir) / "desktop-file-validate";
    if (fs::exists(tool)) return tool.string();
  }
  return std::nullopt;
}

TEST(SetupInstall, WritesTheFilesEntriesRecordAndSeedAndStartsTheBrowser) {
  Installed t;
  // The apostrophe, spaces, double quotes and dollar sign all have to survive the quoting in the
  // desktop entries.
  const fs::path dir = t.h.root.path() / "it's a \"dir\" with $signs";
  ASSERT_EQ(t.run({"--yes", "--dir=" + dir.string(), "--theme=light"}), 0) << ::testing::PrintToString(t.messages);
  EXPECT_TRUE(t.messages.empty());
  EXPECT_EQ(read_file(dir / kBrowserFile), t.payloads.program);
  EXPECT_EQ(read_file(dir / kExtensionFile), t.payloads.extension);
  EXPECT_EQ(read_file(dir / kUninstallFile), "installer");
  // Compared as a vector, so the order of the manifest counts as well as its contents.
  EXPECT_EQ(read_manifest(dir), (std::vector<std::string>{std::string(kBrowserFile), std::string(kExtensionFile),
                                                          std::string(kUninstallFile)}));
  EXPECT_EQ(t.launched, std::vector<fs::path>{dir / kBrowserFile});
  EXPECT_EQ(read_install_location(t.context.env), dir.string());

  // Both entries start the installed program and its uninstaller exactly,
  // whatever the folder's name holds.
  const fs::path menu = t.h.share() / "applications" / "lumra.desktop";
  const fs::path desktop = t.h.home() / "Desktop" / "lumra.desktop";
  for (const auto& entry : {menu, desktop}) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(fs::exists(entry));
    // The path must come back as one argument, spaces included; a quoting mistake would split or
    // alter it.
    EXPECT_EQ(testing::split_exec(*testing::desktop_key(entry, "Desktop Entry", "Exec")),
              (std::vector<std::string>{(dir / kBrowserFile).string()}));
    // The uninstall action starts the copied installer, and the extra argument is what selects
    // removal.
    EXPECT_EQ(testing::split_exec(*testing::desktop_key(entry, "Desktop Action uninstall", "Exec")),
              (std::vector<std::string>{(dir / kUninstallFile).string(), "--uninstall"}));
  }
  // Some desktops refuse to start an entry lying on the desktop unless it is executable.
  EXPECT_NE(fs::status(desktop).permissions() & fs::perms::owner_exec, fs::perms::none);
  if (auto tool = validator()) {
    for (const auto& entry : {menu, desktop}) {
      // Single quotes will do for the shell here because the entries lie under the home and share
      // folders, not in the folder whose name has an apostrophe.
      const std::string command = *tool + " '" + entry.string() + "' > /dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << "desktop-file-validate refuses " << read_file(entry);
    }
  } else {
    GTEST_LOG_(WARNING) << "desktop-file-validate is missing (Debian package desktop-file-utils): entries not validated";
  }

  // The browser's own reader takes the seed, in the same folder it reads.
  base::EnvConfig browser_env;
  browser_env.home = t.h.home().string();
  const fs::path data_dir = storage::data_dir_path(browser_env);
  // The installer and the browser work out this folder from separate configuration types. If they
  // disagreed, the seed would land where the browser does not look.
  EXPECT_EQ(data_dir, t.context.env.browser_data_dir());
  // The seed holds a version and the chosen theme only; the rest is left to the browser's
  // defaults.
  EXPECT_EQ(read_file(data_dir / "store.json"), R"({"version":3,"settings":{"theme":"light"}})");
  const auto loaded = storage::load_store_with_backup(data_dir, "default");
  // Shows that the seed itself was loaded, not a backup or a default store that might happen to
  // look alike.
  EXPECT_EQ(loaded.source, storage::LoadedStore::Source::file);
  EXPECT_EQ(loaded.store.settings.theme, "light");
  // Comparing the whole record proves that the seed changed nothing but the theme.
  EXPECT_EQ(loaded.store.settings, [] {
    auto s = storage::default_store().settings;
    s.theme = "light";
    return s;
  }());
}

TEST(SetupInstall, SeedNeverReplacesAStoreOrItsBackupAndFollowsTheDataFolder) {
  {
    Installed t;
    fs::create_directories(t.h.data_dir());
    // A backup without a store already counts as existing settings, so no seed may appear beside
    // it.
    put_file(t.h.data_dir() / "store.json.bak", "{}");
    ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
    EXPECT_FALSE(fs::exists(t.h.data_dir() / "store.json"));
    EXPECT_TRUE(t.launched.empty());
    EXPECT_TRUE(fs::exists(t.h.share() / "lumra" / kBrowserFile));
  }
  {
    // The earlier program's data folder becomes ours, and no seed is written over it.
    Installed t;
    fs::create_directories(t.h.share() / "Fenik");
    put_file(t.h.share() / "Fenik" / "store.json", "old settings");
    ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
    // The old text under the new folder, with the old folder gone, shows a move and not a copy.
    EXPECT_EQ(read_file(t.h.data_dir() / "store.json"), "old settings");
    EXPECT_FALSE(fs::exists(t.h.share() / "Fenik"));
  }
  {
    Installed t;
    base::EnvConfig browser_env;
    browser_env.home = t.h.home().string();
    browser_env.lumra_data_dir = (t.h.root.path() / "elsewhere").string();
    // Both configurations get the same override before the run, so the seed must follow it to the
    // folder the browser would read.
    t.context.env.lumra_data_dir = browser_env.lumra_data_dir;
    // The theme is given as a separate argument here and with an equals sign in the first test;
    // both forms must work.
    ASSERT_EQ(t.run({"--yes", "--no-launch", "--theme", "dark"}), 0);
    EXPECT_EQ(read_file(storage::data_dir_path(browser_env) / "store.json"), R"({"version":3,"settings":{"theme":"dark"}})");
  }
}

TEST(SetupInstall, RefusalsAndFailuresAreShownUnderTheirHeading) {
  Installed t;
  put_file(t.h.root.path() / "busy" / "x", "mine");
  EXPECT_EQ(t.run({"--yes", "--lang=en", "--dir=" + (t.h.root.path() / "busy").string()}), 1);
  // Comparing the whole list also shows that one refusal gives one message.
  EXPECT_EQ(t.messages, (std::vector<std::string>{"Could not install LUMRA:\n\nThe folder is not empty. Choose a "
                                                  "dedicated folder for LUMRA."}));
  EXPECT_EQ(read_file(t.h.root.path() / "busy" / "x"), "mine");

  // A payload that cannot be written stops the install; the heading follows
  // the language, the failure text stays Russian.
  t.messages.clear();
  const fs::path dir = t.h.root.path() / "app";
  // A directory with something in it sits where the program file belongs, so a file cannot take
  // its place.
  fs::create_directories(dir / "bin" / "lumra" / "blocked");
  // Without a manifest the folder would be refused as not empty, and the failing write would not
  // be reached. An empty list is enough to mark it as an earlier install.
  ASSERT_TRUE(write_manifest(dir, {}));
  EXPECT_EQ(t.run({"--yes", "--lang=en", "--dir=" + dir.string()}), 1);
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_TRUE(t.messages[0].starts_with("Installation failed:\n\nне могу заменить ")) << t.messages[0];
  // The failure has to stop the run before the browser starts and before a menu entry points at a
  // half-made install.
  EXPECT_TRUE(t.launched.empty());
  EXPECT_FALSE(fs::exists(t.h.share() / "applications" / "lumra.desktop"));

  // A missing engine is told about, and the install goes on.
  Installed u;
  u.context.engine_present = [] { return false; };
  EXPECT_EQ(u.run({"--yes", "--no-launch"}), 0);
  ASSERT_EQ(u.messages.size(), 1u);
  EXPECT_NE(u.messages[0].find("sudo apt install libwebkit2gtk-4.1-0"), std::string::npos);
  EXPECT_TRUE(fs::exists(u.h.share() / "lumra" / kBrowserFile));
}

TEST(SetupInstall, EarlierInstallsGoOnlyWhenTheyHoldOurManifest) {
  Installed t;
  const fs::path fenik = t.h.share() / "fenik";
  const fs::path malovestri = t.h.share() / "malovestri";
  const fs::path old_default = t.h.share() / "lumra";
  // An earlier install with a user's file beside it; a folder of the old
  // name that only looks like one; the default folder of an earlier install.
  put_file(fenik / "bin" / "lumra", "old");
  put_file(fenik / "notes.txt", "the user's");
  // The manifest lists bin/lumra alone, which leaves notes.txt as the user's.
  ASSERT_TRUE(write_manifest(fenik, {"bin/lumra"}));
  put_file(t.h.share() / "applications" / "fenik.desktop",
             "[Desktop Entry]\nType=Application\nName=F\nExec=x\nX-Lumra-Install-Dir=" + fenik.string() + "\n");
  put_file(malovestri / "bin" / "lumra", "someone else's");
  put_file(malovestri / "uninstall", "someone else's");
  // This entry names no install folder, and its folder has no manifest, so both must be left
  // alone.
  put_file(t.h.share() / "applications" / "malovestri.desktop", "[Desktop Entry]\nType=Application\nName=M\nExec=x\n");
  put_file(old_default / "bin" / "lumra", "old");
  ASSERT_TRUE(write_manifest(old_default, {"bin/lumra"}));

  // Installing elsewhere is what turns the default folder into an earlier install to be removed.
  ASSERT_EQ(t.run({"--yes", "--no-launch", "--dir=" + (t.h.root.path() / "new").string()}), 0);
  // Not just the listed file but also the bin folder it left empty is removed. The outer folder
  // stays because notes.txt is still in it.
  EXPECT_FALSE(fs::exists(fenik / "bin"));
  EXPECT_FALSE(fs::exists(fenik / "lumra-install-manifest"));
  EXPECT_EQ(read_file(fenik / "notes.txt"), "the user's");
  EXPECT_FALSE(fs::exists(t.h.share() / "applications" / "fenik.desktop"));
  EXPECT_EQ(read_file(malovestri / "bin" / "lumra"), "someone else's");
  EXPECT_EQ(read_file(malovestri / "uninstall"), "someone else's");
  EXPECT_TRUE(fs::exists(t.h.share() / "applications" / "malovestri.desktop"));
  // This one held nothing besides the listed file and the manifest, so the folder itself goes as
  // well.
  EXPECT_FALSE(fs::exists(old_default));
  EXPECT_TRUE(fs::exists(t.h.root.path() / "new" / kBrowserFile));
}

TEST(SetupInstall, ReinstallKeepsTheFolderAndSweepsLeftovers) {
  Installed t;
  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  const fs::path dir = t.h.share() / "lumra";
  // The next four files test where the sweep stops: an unfinished replacement and a crash dump
  // must go, while the user's notes and a name that differs from the uninstaller only by case must
  // stay.
  put_file(dir / "bin" / "lumra.new", "interrupted");
  put_file(dir / "crash.DMP", "dump");
  put_file(dir / "notes.txt", "the user's");
  put_file(dir / "UNINSTALL", "kept: not ours by case");
  // The folder is no longer empty; the manifest from the first run is what lets the second one in.
  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  EXPECT_FALSE(fs::exists(dir / "bin" / "lumra.new"));
  EXPECT_FALSE(fs::exists(dir / "crash.DMP"));
  EXPECT_EQ(read_file(dir / "notes.txt"), "the user's");
  EXPECT_TRUE(fs::exists(dir / "UNINSTALL"));
  EXPECT_EQ(read_file(dir / kBrowserFile), t.payloads.program);
}

TEST(SetupInstall, ReinstallStopsEveryRunningProgramOfTheInstall) {
  Installed t;
  const fs::path dir = t.h.share() / "lumra";
  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  // The running browser, and an older install's helper the manifest still lists.
  const fs::path sleep_path = fs::exists("/usr/bin/sleep") ? fs::path("/usr/bin/sleep") : fs::path("/bin/sleep");
  // Puts a real executable in place of the script, so that the process's own program file is the
  // one in the install folder.
  fs::copy_file(sleep_path, dir / kBrowserFile, fs::copy_options::overwrite_existing);
  fs::create_directories(dir / "libexec");
  fs::copy_file(sleep_path, dir / "libexec" / "helper");
  // The payloads do not include the helper, so the manifest is the reinstall's way of knowing
  // about it.
  ASSERT_TRUE(write_manifest(dir, {std::string(kBrowserFile), "libexec/helper", std::string(kUninstallFile)}));
  std::vector<pid_t> children;
  for (const fs::path& program : {dir / kBrowserFile, dir / "libexec" / "helper"}) {
    const pid_t pid = ::fork();
    // The child goes straight to exec. If that fails, _exit leaves without running the test
    // program's exit handlers or flushing its buffers a second time; 127 is the shell's code for a
    // command that was not found.
    if (pid == 0) {
      ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(pid);
  }
  // Both must be running their file before the reinstall looks for them.
  const auto seen_running = [](pid_t pid, const fs::path& program) {
    for (int i = 0; i < 600; ++i) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(seen_running(children[0], dir / kBrowserFile));
  ASSERT_TRUE(seen_running(children[1], dir / "libexec" / "helper"));

  ASSERT_EQ(t.run({"--yes", "--no-launch"}), 0);
  for (pid_t pid : children) {
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
      // With WNOHANG the call returns 0 while the child runs and its pid once it has ended, which
      // also reaps it. This wait lasts about 30 seconds against a sleep of 60, so with a prompt
      // start an end seen here comes from the reinstall and not from the sleep running out.
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "still running: " << pid;
    // Cleans up after a failed check, so that no child outlives the test.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The copied sleep program must have been replaced by the payload, which shows that the
  // reinstall went on after stopping the processes.
  EXPECT_EQ(read_file(dir / kBrowserFile), t.payloads.program);
}

}  // namespace
}  // namespace lumra::setup
