/*
 * Runs the real installer, and the browser it installs, as separate processes on a private X
 * display, each test with a throwaway home folder. Results are judged from outside: exit codes,
 * the files left on disk, window titles and the colours of single pixels. The window tests compute
 * the layout and palette with the installer's own functions, so they know where to click and which
 * colour to expect there. Since the programs draw and write in their own time, most checks poll
 * until they hold or a time limit passes.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <functional>
#include <set>
#include <thread>

#include "e2e_pages/window_class.hpp"
#include "e2e_setup/setup_x.hpp"
#include "e2e_ui/x_input.hpp"
#include "setup/desktop_exec_split.hpp"
#include "setup/setup_look.hpp"
#include "support/lumra_process.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Rgb = std::array<std::uint8_t, 3>;

bool eventually(const std::function<bool()>& check, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(100ms);
  }
  // One last try after the limit, so a condition that came true during the final sleep still
  // counts.
  return check();
}

// Splits a 0xRRGGBB value: 0x102030 gives {16, 32, 48}. The narrowing casts drop the higher bits.
Rgb rgb(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour)};
}

// True when every channel lies within the tolerance: with the default of 6, a wanted 100 accepts
// 94 to 106. A pixel that could not be read counts as no match, so this can be polled before a
// window exists.
bool near(const std::optional<Rgb>& seen, std::uint32_t colour, int tolerance = 6) {
  if (!seen) return false;
  const Rgb want = rgb(colour);
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int((*seen)[i]) - int(want[i])) > tolerance) return false;
  }
  return true;
}

// A HOME of the test's own; the installer and the browser see nothing of
// the real user's folders.
struct Home {
  testing::TempDir root;
  fs::path home() const { return root.path() / "home"; }
  fs::path share() const { return home() / ".local" / "share"; }
  // This also creates the home folder itself, which files() needs: walking a missing folder
  // throws.
  Home() { fs::create_directories(home() / "Desktop"); }

  testing::ProcessOptions run(const fs::path& binary, std::vector<std::string> args) const {
    testing::ProcessOptions options;
    options.binary = binary;
    options.args = std::move(args);
    options.env["HOME"] = home().string();
    // These variables take the place of the folders derived from HOME. One inherited from the real
    // session would lead the programs out of the test's home.
    options.unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR", "LUMRA_DATA_DIR", "XDG_CACHE_HOME"};
    options.driver = false;
    return options;
  }

  std::set<fs::path> files() const {
    std::set<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(home())) {
      // Folders are left out, so an empty one left behind does not show in a comparison. Tests
      // that care check the folder by name.
      if (!entry.is_directory()) out.insert(entry.path());
    }
    return out;
  }
};

void screenshot(const std::string& name) {
  fs::create_directories(LUMRA_SHOTS_DIR);
  const std::string command = "import -window root '" + std::string(LUMRA_SHOTS_DIR) + "/" + name + "' 2>/dev/null";
  // A missing screenshot tool costs a warning and not the test, as no check depends on the
  // pictures.
  if (std::system(command.c_str()) != 0) GTEST_LOG_(WARNING) << "no screenshot " << name;
}

class SetupE2e : public ::testing::Test {
 protected:
  // The window tests compute their layout for a screen of this size, so another one could move the
  // points they click and probe.
  void SetUp() override { testing::PrivateDisplay::use("1280x800x24"); }
};

// Asking for help prints the options and ends: no window, nothing installed.
TEST_F(SetupE2e, HelpPrintsTheOptionsAndInstallsNothing) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    Home h;
    const auto before = h.files();
    // A window that opened anyway would keep the program: the time limit ends it.
    const std::string command = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + h.home().string() +
                                "' timeout 60 '" + std::string(LUMRA_SETUP_BINARY) + "' " + option + " 2>&1";
    // Standard error is merged into the output, so a failure message shows whatever the program
    // printed to either.
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    const int status = ::pclose(out);
    // The status has to be a normal exit with 0. When `timeout` ends the program it exits with
    // 124, so a window that stayed open fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
    for (const char* listed : {"--yes", "--dir", "--no-launch", "--lang", "--theme", "--uninstall", "--help"})
      EXPECT_NE(text.find(listed), std::string::npos) << listed << " missing from:\n" << text;
    EXPECT_NE(text.find("Использование: lumra-setup"), std::string::npos) << text;
    EXPECT_EQ(h.files(), before);
    // The comparison above sees files only; this also rules out an empty folder.
    EXPECT_FALSE(fs::exists(h.share()));
  }
}

TEST_F(SetupE2e, InstallStartFromTheMenuEntryAndUninstall) {
  Home h;
  // Files that were there before the install, one beside the share folder and one among the menu
  // entries, to show that uninstalling leaves its neighbours alone.
  testing::write_file(h.share().parent_path() / "keep.txt", "unrelated");  // ~/.local/keep.txt
  fs::create_directories(h.share() / "applications");
  testing::write_file(h.share() / "applications" / "other.desktop", "[Desktop Entry]\n");
  const auto before = h.files();

  testing::LumraProcess setup(h.run(LUMRA_SETUP_BINARY, {"--yes", "--no-launch"}));
  ASSERT_TRUE(setup.started());
  ASSERT_EQ(setup.wait_exit(120s), 0);
  const fs::path dir = h.share() / "lumra";
  const fs::path entry = h.share() / "applications" / "lumra.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::set<fs::path> installed;
  for (const auto& file : h.files()) {
    // What the install wrote is the difference between the two listings. The uninstall is later
    // held to this list, so new files are covered without naming them.
    if (!before.contains(file)) installed.insert(file);
  }
  EXPECT_TRUE(installed.contains(dir / "bin" / "lumra"));
  EXPECT_TRUE(installed.contains(dir / "lib" / "lumra" / "web-extensions" / "liblumra-web-extension.so"));
  EXPECT_TRUE(installed.contains(dir / "uninstall"));

  // Started the way the desktop starts it, the installed browser shows its window.
  const auto exec = testing::split_exec(*testing::desktop_key(entry, "Desktop Entry", "Exec"));
  // The command is the program's path alone, with no arguments or field codes after it.
  ASSERT_EQ(exec.size(), 1u);
  EXPECT_EQ(exec[0], (dir / "bin" / "lumra").string());
  testing::LumraProcess browser(h.run(exec[0], {}));
  ASSERT_TRUE(browser.started());
  e2e::XInput x;
  ASSERT_TRUE(x.ok());
  // Also stops when the browser has exited, so a crash at start-up does not use up the whole
  // limit. The two checks that follow tell the cases apart.
  EXPECT_TRUE(eventually([&] { return x.pixel(20, 20).has_value() || !browser.running(); }));
  ASSERT_TRUE(browser.running());
  ASSERT_TRUE(x.pixel(20, 20).has_value()) << "the installed browser showed no window";
  screenshot("setup_installed_browser.png");
  // A dock ties the window to the entry (and its icon) by the window's class.
  std::optional<e2e::WindowClass> cls;
  EXPECT_TRUE(eventually([&] { return (cls = e2e::main_window_class()).has_value(); }));
  ASSERT_TRUE(cls.has_value());
  EXPECT_EQ(testing::desktop_key(entry, "Desktop Entry", "StartupWMClass"), cls->res_class);

  // The uninstall entry's command, with --yes: it stops the running browser
  // and removes exactly what the install wrote, user data aside.
  auto uninstall = testing::split_exec(*testing::desktop_key(entry, "Desktop Action uninstall", "Exec"));
  // The uninstaller's path and one argument. The path is taken off the front because Home::run
  // wants the program and its arguments apart.
  ASSERT_EQ(uninstall.size(), 2u);
  const fs::path uninstaller = uninstall[0];
  uninstall.erase(uninstall.begin());
  uninstall.push_back("--yes");
  testing::LumraProcess remove(h.run(uninstaller, uninstall));
  ASSERT_TRUE(remove.started());
  EXPECT_EQ(remove.wait_exit(120s), 0);
  // Any exit code will do here, since the browser is ended from outside.
  EXPECT_TRUE(browser.wait_exit(60s).has_value()) << "the running browser was not stopped";
  for (const auto& file : installed) {
    // Two folders differ only in case: "lumra" holds the program and must go, "Lumra" holds the
    // user's data and must stay.
    if (file.string().starts_with((h.share() / "Lumra").string())) continue;  // the seed is the user's data
    EXPECT_FALSE(fs::exists(file)) << file;
  }
  EXPECT_FALSE(fs::exists(dir));
  for (const auto& file : before) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(h.share() / "Lumra" / "store.json"));
}

TEST_F(SetupE2e, SetupWindowInBothThemesInstallsOnceAccepted) {
  Home h;
  // Outside the home folder, so a program found here can only have come from --dir and not from
  // the default place.
  const fs::path dir = h.root.path() / "apps" / "lumra";
  testing::LumraProcess setup(h.run(LUMRA_SETUP_BINARY, {"--lang=en", "--no-launch", "--dir=" + dir.string()}));
  ASSERT_TRUE(setup.started());
  e2e::SetupX x;
  ASSERT_TRUE(x.ok());
  // A 1280 × 800 screen at 96 dpi gives the largest window.
  const SetupLayout l = layout_setup_window(720, 660, 96);
  // Passes the middle of a rectangle to the given action. Dividing by 2.0 keeps the half: edges 10
  // and 21 give 15.5.
  auto centre = [&](const Rect& r, auto&& act) { return act((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0); };
  const SetupPalette dark = setup_palette(Theme::dark);
  const SetupPalette light = setup_palette(Theme::light);
  // No theme is passed, so the window is expected to start dark. Waiting for this corner also
  // waits for the first drawing.
  ASSERT_TRUE(eventually([&] { return near(x.pixel(4, 4), dark.background); }));
  // Probed close to the top edge, because in the middle a label could cover the button's colour.
  EXPECT_TRUE(eventually([&] { return near(x.pixel((l.install.left + l.install.right) / 2, l.install.top + 4), kAccent); }));
  EXPECT_TRUE(near(x.pixel(l.card.left + 20, l.card.bottom - 4), dark.card));
  screenshot("setup_window_dark.png");

  centre(l.light, [&](double cx, double cy) { return x.click(cx, cy); });
  ASSERT_TRUE(eventually([&] { return near(x.pixel(4, 4), light.background); }));
  EXPECT_TRUE(eventually([&] { return near(x.pixel(l.card.left + 20, l.card.bottom - 4), light.card); }));
  // The accent near the top of the light button marks it as the chosen theme.
  EXPECT_TRUE(near(x.pixel((l.light.left + l.light.right) / 2, l.light.top + 3), kAccent));
  screenshot("setup_window_light.png");

  // Install before the agreement is accepted: the error line, and nothing written.
  auto error_shown = [&] {
    // Looks for one pixel of the error colour in the first 200 columns of the error line. Letters
    // are thin and their edges blend into the background, hence the wide tolerance of 40. The
    // colour is the light palette's, so this works only once the window is light.
    const int y0 = l.error.top, y1 = l.error.bottom;
    for (int y = y0; y < y1; y += 1) {
      for (int px = l.error.left; px < l.error.left + 200; px += 1) {
        if (near(x.pixel(px, y), light.error, 40)) return true;
      }
    }
    return false;
  };
  // Shows that the strip starts without that colour, so a later match comes from the click.
  EXPECT_FALSE(error_shown());
  centre(l.install, [&](double cx, double cy) { return x.click(cx, cy); });
  EXPECT_TRUE(eventually(error_shown));
  EXPECT_TRUE(setup.running());
  EXPECT_FALSE(fs::exists(dir / "bin"));

  // Ticking clears the line; Install then closes the window and installs
  // with the theme chosen in it.
  x.click(l.checkbox.left + 12, (l.checkbox.top + l.checkbox.bottom) / 2.0);
  // Waiting for the line to go also makes sure the tick was handled before Install is clicked
  // again.
  EXPECT_TRUE(eventually([&] { return !error_shown(); }));
  centre(l.install, [&](double cx, double cy) { return x.click(cx, cy); });
  ASSERT_EQ(setup.wait_exit(120s), 0);
  EXPECT_TRUE(fs::exists(dir / "bin" / "lumra"));
  // The whole file is compared: a fresh install writes the version and the theme chosen in the
  // window, nothing more.
  EXPECT_EQ(testing::read_file(h.share() / "Lumra" / "store.json"), R"({"version":3,"settings":{"theme":"light"}})");
}

TEST_F(SetupE2e, EscapeClosesTheWindowWithoutInstalling) {
  Home h;
  const fs::path dir = h.root.path() / "apps" / "lumra";
  testing::LumraProcess setup(h.run(LUMRA_SETUP_BINARY, {"--no-launch", "--dir=" + dir.string()}));
  ASSERT_TRUE(setup.started());
  e2e::SetupX x;
  ASSERT_TRUE(eventually([&] { return near(x.pixel(4, 4), setup_palette(Theme::dark).background); }));
  // Install held down shows the darker accent; released away from it, nothing happens.
  const SetupLayout l = layout_setup_window(720, 660, 96);
  const int ix = (l.install.left + l.install.right) / 2;
  ASSERT_TRUE(eventually([&] { return near(x.pixel(ix, l.install.top + 4), kAccent); }));
  // Pressed without a release, so the pressed colour stays long enough to be seen.
  x.press_at(ix, (l.install.top + l.install.bottom) / 2.0);
  EXPECT_TRUE(eventually([&] { return near(x.pixel(ix, l.install.top + 4), kAccentPressed); }));
  // Let go over the card: the button takes its normal colour back and the program keeps running.
  x.release_at(l.card.left + 40, l.card.top + 40);
  EXPECT_TRUE(eventually([&] { return near(x.pixel(ix, l.install.top + 4), kAccent); }));
  EXPECT_TRUE(setup.running());
  x.key("Escape");
  // Closing the window with Escape is a normal end, with exit code 0.
  ASSERT_EQ(setup.wait_exit(60s), 0);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_FALSE(fs::exists(h.share() / "Lumra"));
}

TEST_F(SetupE2e, RussianWindowRefusesAFolderThenInstallsWhereTypedInEnglish) {
  Home h;
  const fs::path busy = h.root.path() / "busy";
  fs::create_directories(busy);
  testing::write_file(busy / "mine.txt", "the user's");
  // Does not exist yet. The name has a capital, a digit and a hyphen, so typing it takes more than
  // plain lowercase keys.
  const fs::path fresh = h.root.path() / "Fresh-1" / "lumra";
  // Here --dir and its value are two arguments, where the other tests join them with "=", so both
  // forms are covered.
  testing::LumraProcess setup(h.run(LUMRA_SETUP_BINARY, {"--no-launch", "--theme=light", "--dir", busy.string()}));
  ASSERT_TRUE(setup.started());
  e2e::SetupX x;
  const SetupLayout l = layout_setup_window(720, 660, 96);
  const SetupPalette light = setup_palette(Theme::light);
  ASSERT_TRUE(eventually([&] { return near(x.pixel(4, 4), light.background); }));
  // No --lang is passed, and the window is expected in Russian.
  EXPECT_EQ(x.title(), "LUMRA 1.3.2 — установка");
  auto error_shown = [&] {
    for (int y = l.error.top; y < l.error.bottom; ++y) {
      for (int px = l.error.left; px < l.error.left + 200; ++px) {
        if (near(x.pixel(px, y), light.error, 40)) return true;
      }
    }
    return false;
  };

  // Accepted, but the folder holds the user's files: the window stays, nothing is written.
  x.click(l.checkbox.left + 12, (l.checkbox.top + l.checkbox.bottom) / 2.0);
  x.click((l.install.left + l.install.right) / 2.0, (l.install.top + l.install.bottom) / 2.0);
  ASSERT_TRUE(eventually(error_shown));
  EXPECT_TRUE(setup.running());
  // Counts every entry, folders included: still just the one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(busy), fs::directory_iterator()), 1);

  // A new folder typed in, the language switched (which clears the line and
  // keeps the typed text), and Enter installs there.
  x.click((l.folder_box.left + l.folder_box.right) / 2.0, (l.folder_box.top + l.folder_box.bottom) / 2.0);
  // Selects the old path, so the typed one replaces it instead of being inserted into it.
  x.chord({"Control_L", "a"});
  x.type(fresh.string());
  x.click((l.en.left + l.en.right) / 2.0, (l.en.top + l.en.bottom) / 2.0);
  EXPECT_TRUE(eventually([&] { return x.title() == "LUMRA 1.3.2 — Setup"; }));
  EXPECT_TRUE(eventually([&] { return !error_shown(); }));
  screenshot("setup_window_light_en.png");
  // Clicking the language button may have taken the focus, so the field is clicked again before
  // Enter. The agreement is not ticked a second time: the tick has to survive the switch.
  x.click((l.folder_box.left + l.folder_box.right) / 2.0, (l.folder_box.top + l.folder_box.bottom) / 2.0);
  x.key("Return");
  ASSERT_EQ(setup.wait_exit(120s), 0);
  EXPECT_TRUE(fs::exists(fresh / "bin" / "lumra"));
  EXPECT_EQ(testing::read_file(busy / "mine.txt"), "the user's");
  EXPECT_EQ(std::distance(fs::directory_iterator(busy), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace lumra::setup
