// The running program meeting damage as a user meets it: a page whose
// process crashes each time it loads, and a settings file damaged between
// two runs.

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e_ui/local_site.hpp"
#include "e2e_ui/ui_fixture.hpp"

namespace lumra::e2e {
namespace {

// The test build's web processes abort once a document whose address holds
// this marker has loaded: a real crash each time the page loads. The browser
// may or may not have heard of the commit by then.
constexpr const char* kCrashingPage = "__lumra_test_crash__";
// ... and as the request of an address holding this one leaves: the engine
// never commits the page, and still names the one before.
constexpr const char* kEarlyCrashingPage = "__lumra_test_crash_early__";
constexpr const char* kUnavailable = "Страница недоступна";

class DamagedE2e : public UiSession {
 protected:
  std::size_t crash_lines() const {
    const std::filesystem::path log = data() / "logs" / "lumra.log";
    if (!std::filesystem::exists(log)) return 0;
    const std::string text = testing::read_file(log);
    const std::string needle = "process failed: id=";
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  // Opens a new tab with the button and types `url` into its address field.
  void open_typed(testing::LumraProcess& p, const std::string& url) {
    const std::string field = "document.querySelector('[data-testid=address]')";
    press(p, testid("new-tab"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field));
    keys(url);
    ASSERT_TRUE(wait_ui(p, field + ".value===" + json(url).dump())) << ui(p, field + ".value").dump();
    key("Return");
  }
};

TEST_F(DamagedE2e, APageThatCrashesItsProcessEndsUnavailableNotInAReloadLoop) {
  LocalSite site;
  site.page("ok", "Обычная страница", "<p>Страница грузится.</p>");
  site.page(kCrashingPage, "Падающая страница", "<p>Процесс упадёт.</p>");
  site.page(kEarlyCrashingPage, "Рано падающая страница", "<p>Процесс упадёт раньше.</p>");
  auto p = start({site.url("ok")});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Обычная страница";
  }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("new-tab"))));

  // Each page is typed into a new tab: one reload after the first crash, then
  // the tab gives up. A reload of the new-tab page instead would not crash.
  const char* crashing[] = {kCrashingPage, kEarlyCrashingPage};
  for (std::size_t n = 0; n < std::size(crashing); ++n) {
    SCOPED_TRACE(crashing[n]);
    const std::size_t at = n + 1;
    open_typed(*p, site.url(crashing[n]));
    const json gave_up = wait_state(*p, [at](const json& s) {
      return s["tabs"].size() == at + 1 && s["tabs"][at]["title"] == kUnavailable && s["tabs"][at]["loading"] == false;
    });
    ASSERT_EQ(gave_up["tabs"][at]["title"], kUnavailable) << gave_up.dump();
    EXPECT_NE(gave_up["status"].get<std::string>().find("снова упал"), std::string::npos) << gave_up["status"];
    EXPECT_EQ(crash_lines(), 2 * at);
  }

  // The program goes on: a good page loads in another tab meanwhile, and the
  // crashed tabs have not started again by the time it has.
  open_typed(*p, site.url("ok"));
  const json later = wait_state(*p, [](const json& s) {
    return s["tabs"].size() == 4 && s["tabs"][3]["title"] == "Обычная страница" && s["tabs"][3]["loading"] == false;
  });
  ASSERT_EQ(later["tabs"].size(), 4u) << later.dump();
  for (std::size_t at : {1u, 2u}) {
    EXPECT_EQ(later["tabs"][at]["title"], kUnavailable) << at;
    EXPECT_EQ(later["tabs"][at]["loading"], false) << at;
  }
  EXPECT_EQ(crash_lines(), 4u);
  finish(*p);
}

TEST_F(DamagedE2e, ADamagedSettingsFileIsSetAsideAndTheBackupTakesItsPlace) {
  std::filesystem::create_directories(data());
  const std::string damaged = R"({"version":3,"settings":{"theme":"li)";
  testing::write_file(data() / "store.json", damaged);
  testing::write_file(data() / "store.json.bak", R"({"version":3,"settings":{"theme":"light"}})");

  auto p = start();
  ASSERT_TRUE(wait_ui(*p, "(document.querySelector('.toast')||{textContent:''}).textContent"
                          ".includes('восстановлен из резервной копии')"))
      << ui(*p, "(document.querySelector('.toast')||{textContent:''}).textContent").dump();
  finish(*p);

  EXPECT_EQ(testing::read_file(data() / "store.json.broken"), damaged);
  const json saved = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["settings"]["theme"], "light");
}

}  // namespace
}  // namespace lumra::e2e
