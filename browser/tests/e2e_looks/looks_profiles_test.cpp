// Looks and profiles in the real program, driven through its UI page: a
// preset recolours the bars on screen, a saved look comes back after a
// restart, and a profile made in the profile panel opens its own window,
// which the panel marks as running until it ends.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "ui_fixture.hpp"
#include "x_windows.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<TopWindow> window_titled(const std::string& part) {
  for (const TopWindow& w : top_windows())
    if (w.title.find(part) != std::string::npos) return w;
  return std::nullopt;
}

template <class Pred>
bool wait_for(Pred holds, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (holds()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return holds();
}

class UiLooksProfiles : public UiSession {
 protected:
  void TearDown() override {
    // A profile window the program started is no child of this test: end it
    // by the process id its window names.
    for (pid_t pid : started_elsewhere_) {
      if (pid > 0) ::kill(pid, SIGTERM);
    }
    UiSession::TearDown();
  }

  void open_settings(testing::LumraProcess& p) {
    press(p, testid("menu"));
    ASSERT_TRUE(wait_ui(p, shown(testid("menu-settings"))));
    press(p, testid("menu-settings"));
    ASSERT_TRUE(eventually(p, [](const json& s) { return s["open_panel"] == "settings"; }));
    ASSERT_TRUE(wait_ui(p, "document.querySelector('[data-testid=look-preset]')"));
  }

  // Scrolls the element into view as the user's wheel would, waits until
  // it stands still there, then clicks it.
  void press_shown(testing::LumraProcess& p, const std::string& selector) {
    const std::string find = "document.querySelector(" + json(selector).dump() + ")";
    ui(p, "(function(){var e=" + find + ";if(e)e.scrollIntoView({block:'center',behavior:'instant'});return !!e;})()");
    ASSERT_TRUE(wait_ui(p, shown(selector))) << selector;
    const std::string rect = "(function(){var r=" + find + ".getBoundingClientRect();return [r.left,r.top];})()";
    json last = ui(p, rect);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(50ms);
      json now = ui(p, rect);
      if (now == last) break;
      last = now;
    }
    press(p, selector);
  }

  // The colours of points along the tab strip and the toolbar.
  std::vector<std::array<std::uint8_t, 3>> bar_pixels(testing::LumraProcess& p) {
    const json rect = ui(p, "(function(){var r=document.querySelector('[data-testid=tab-strip]')"
                            ".getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()");
    std::vector<std::array<std::uint8_t, 3>> out;
    if (!rect.is_array()) return out;
    const double y = rect[1].get<double>() + rect[3].get<double>() / 2;
    for (int i = 1; i < 20; ++i) {
      const double x = rect[0].get<double>() + rect[2].get<double>() * i / 20;
      if (auto px = x_server().pixel(static_cast<int>(x), static_cast<int>(y))) out.push_back(*px);
    }
    return out;
  }

  std::vector<pid_t> started_elsewhere_;
};

TEST_F(UiLooksProfiles, APresetRecoloursTheBarsOnScreen) {
  prepare_settings({{"theme", "dark"}, {"restore_session", false}, {"anim", false}});  // a still new-tab page
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-dark')"));
  const fs::path shots = LUMRA_SHOTS_DIR;
  fs::create_directories(shots);
  ASSERT_TRUE(steady_screenshot(*p, shots / "looks-before-preset.png"));
  const auto before = bar_pixels(*p);
  ASSERT_FALSE(before.empty());

  open_settings(*p);
  press_shown(*p, "[data-testid=look-preset][data-id=light-minimal]");
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["view_model"]["accent"] == "#0b57d0" && s["view_model"]["theme"] == "light";
  }));
  ASSERT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-light')"));
  EXPECT_EQ(state(*p)["view_model"]["status"],
            "Пресет «Light Minimal» применён. Сохрани как профиль, если хочешь оставить его в списке.");
  // Close the panel so nothing of it lies over the bars, then look.
  press(*p, "[data-panel=settings] .panel-close");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
  ASSERT_TRUE(steady_screenshot(*p, shots / "looks-after-preset.png"));
  const auto after = bar_pixels(*p);
  ASSERT_EQ(after.size(), before.size());
  std::size_t changed = 0, lighter = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) ++changed;
    if (after[i][0] + after[i][1] + after[i][2] > before[i][0] + before[i][1] + before[i][2]) ++lighter;
  }
  EXPECT_GE(changed * 2, after.size()) << "the bars kept their colours";
  EXPECT_GE(lighter * 2, after.size()) << "the light preset did not make the bars lighter";
  finish(*p);
}

TEST_F(UiLooksProfiles, ASavedLookComesBackAfterARestart) {
  prepare_settings({{"restore_session", false}});
  {
    auto p = start();
    open_settings(*p);
    press_shown(*p, "[data-testid=look-preset][data-id=cyberpunk]");
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["accent"] == "#00f0ff"; }));
    press_shown(*p, testid("look-name"));
    keys("Night");
    ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=look-name]').value==='Night'"));
    press_shown(*p, testid("look-save"));
    ASSERT_TRUE(eventually(*p, [](const json& s) {
      const json& themes = s["view_model"]["themes"];
      return themes.is_array() && themes.size() == 1 && themes[0]["name"] == "Night";
    }));
    EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=look-saved][data-name=Night]')"));
    // Another look on screen before the restart.
    press_shown(*p, "[data-testid=look-preset][data-id=classic]");
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["accent"] == "#0e8fce"; }));
    finish(*p);
  }
  {
    auto p = start();
    ASSERT_EQ(state(*p)["view_model"]["accent"], "#0e8fce");
    open_settings(*p);
    press_shown(*p, "[data-testid=look-saved][data-name=Night] [data-testid=look-apply]");
    ASSERT_TRUE(eventually(*p, [](const json& s) {
      return s["view_model"]["accent"] == "#00f0ff" && s["view_model"]["uiFont"] == "consolas" &&
             s["view_model"]["status"] == "Профиль «Night» применён.";
    }));
    finish(*p);
  }
}

TEST_F(UiLooksProfiles, AProfileMadeInThePanelOpensItsOwnWindowAndIsMarkedRunning) {
  prepare_settings({{"restore_session", false}});
  auto p = start();
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-profiles"))));
  press(*p, testid("menu-profiles"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "profile"; }));
  ASSERT_TRUE(wait_ui(*p, shown("[data-testid=profile-row][data-id=default]")));

  press(*p, testid("profile-name"));
  keys("Second");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=profile-name]').value==='Second'"));
  press(*p, testid("profile-add"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["view_model"]["status"] == "Профиль «Second» создан и открыт в новом окне.";
  }));
  std::optional<TopWindow> second;
  ASSERT_TRUE(wait_for([&] { return (second = window_titled("[second]")).has_value(); }))
      << "no window titled with the new profile's id";
  if (second->pid > 0) started_elsewhere_.push_back(second->pid);
  // The new window takes the focus, which closes the panel: back in the first
  // window the user opens it again (the new window lies over the first one,
  // so the clicks go to the page itself).
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
  ASSERT_TRUE(click(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-profiles"))));
  ASSERT_TRUE(click(*p, testid("menu-profiles")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "profile"; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=profile-row][data-id=second][data-running=true]')"));

  // Its window ends: the mark goes.
  ASSERT_GT(second->pid, 0);
  ASSERT_EQ(::kill(second->pid, SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return !window_titled("[second]"); }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=profile-row][data-id=second][data-running=false]')"));
  finish(*p);
}

// The engine's process settings are each profile's own: a window opened
// from a profile without hardware acceleration does not start with that
// profile's compositing switch, nor with the inspector port this process
// was given (two processes would start the inspector on one port).
TEST_F(UiLooksProfiles, AProfileWindowStartsWithoutTheEngineSettingsOfTheWindowThatOpenedIt) {
  prepare_settings({{"restore_session", false}, {"hw_accel", false}});
  // Port 0 names no port: this process starts no inspector either.
  start_env["LUMRA_CDP_PORT"] = "0";
  start_env["FENIK_CDP_PORT"] = "0";
  auto p = start();
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-profiles"))));
  press(*p, testid("menu-profiles"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "profile"; }));
  press(*p, testid("profile-name"));
  keys("Other");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=profile-name]').value==='Other'"));
  press(*p, testid("profile-add"));
  std::optional<TopWindow> other;
  ASSERT_TRUE(wait_for([&] { return (other = window_titled("[other]")).has_value(); }));
  ASSERT_GT(other->pid, 0);
  started_elsewhere_.push_back(other->pid);

  // What the new process was started with, name by name.
  std::set<std::string> names;
  std::string environ = testing::read_file("/proc/" + std::to_string(other->pid) + "/environ");
  for (std::size_t at = 0; at < environ.size();) {
    const std::size_t end = std::min(environ.find('\0', at), environ.size());
    const std::string entry = environ.substr(at, end - at);
    names.insert(entry.substr(0, entry.find('=')));
    at = end + 1;
  }
  ASSERT_TRUE(names.contains("DISPLAY")) << "the environment of " << other->pid << " was not read";
  for (const char* inherited : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_INSPECTOR_SERVER", "LUMRA_PRIVATE_TOR",
                                "LUMRA_CDP_PORT", "FENIK_CDP_PORT"})
    EXPECT_FALSE(names.contains(inherited)) << inherited;
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
