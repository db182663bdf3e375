// The settings panel of the UI page changes the browser's settings, and
// they stay after a restart.
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using UiSettings = UiSession;

TEST_F(UiSettings, AThemeChosenInTheSettingsPanelStaysAfterARestart) {
  {
    auto p = start();
    ASSERT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-dark')"));
    // The menu button by hand; its settings item and the theme list inside
    // the page (a select's list is the engine's own popup).
    press(*p, testid("menu"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "menu"; }));
    ASSERT_TRUE(wait_ui(*p, shown("[data-testid=menu-settings]")));
    click(*p, testid("menu-settings"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "settings"; }));
    ASSERT_TRUE(wait_ui(*p, shown("[data-panel=settings] [data-setting=theme] select")));
    EXPECT_EQ(ui(*p, "(function(){var s=document.querySelector('[data-panel=settings] [data-setting=theme] select');"
                     "s.value='light';s.dispatchEvent(new Event('change',{bubbles:true}));return true;})()"),
              true);
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["theme"] == "light"; }));
    EXPECT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-light')"));
    finish(*p);
  }
  const json store = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
  ASSERT_FALSE(store.is_discarded());
  EXPECT_EQ(store["settings"]["theme"], "light");
  {
    auto p = start();
    EXPECT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-light')"));
    finish(*p);
  }
}

TEST_F(UiSettings, ANumberTypedIntoTheSettingsPanelStaysAfterARestart) {
  const std::string field = "[data-panel=settings] [data-setting=freezeMinutes] input";
  {
    auto p = start();
    press(*p, testid("menu"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "menu"; }));
    ASSERT_TRUE(wait_ui(*p, shown("[data-testid=menu-settings]")));
    click(*p, testid("menu-settings"));
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "settings"; }));
    ASSERT_TRUE(wait_ui(*p, "!!document.querySelector('" + field + "')"));
    ui(*p, "document.querySelector('" + field + "').scrollIntoView({block:'center'})");
    ASSERT_TRUE(wait_ui(*p, shown(field)));
    // The panel may scroll smoothly: press once the field stands still.
    ASSERT_TRUE(wait_ui(*p, "(function(){var r=document.querySelector('" + field +
                                "').getBoundingClientRect();var still=window.__fieldTop===r.top;"
                                "window.__fieldTop=r.top;return still&&r.top>=0&&r.bottom<=innerHeight;})()"));
    // The field by hand: a click, its text selected and replaced, Tab to leave it.
    press(*p, field);
    ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('" + field + "')"));
    chord({"Control_L", "a"});
    keys("7");
    ASSERT_TRUE(wait_ui(*p, "document.querySelector('" + field + "').value==='7'"));
    key("Tab");
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["freezeSetting"] == 7; }))
        << state(*p)["view_model"]["freezeSetting"];
    finish(*p);
  }
  const json store = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
  ASSERT_FALSE(store.is_discarded());
  EXPECT_EQ(store["settings"]["freeze_minutes"], 7);
  {
    auto p = start();
    EXPECT_EQ(state(*p)["view_model"]["freezeSetting"], 7);
    finish(*p);
  }
}

}  // namespace
}  // namespace lumra::e2e
