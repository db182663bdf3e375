// Every look of the bars in light and dark, as the real program draws it
// over a page: the screenshots land in <build>/e2e_shots for people to
// look at; the test checks that the page took the look it was given.
#include <filesystem>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

struct Look {
  const char* style;   // the uiStyle setting
  const char* preset;  // the body's data-ui-preset it gives
  bool helium;
};

constexpr Look kLooks[] = {
    {"chrome", "chrome", false}, {"helium", "chrome", true}, {"firefox", "firefox", false},
    {"apple", "apple", false},   {"lumra", "lumra", false},
};

using UiLooks = UiSession;

TEST_F(UiLooks, EveryLookInLightAndDarkIsDrawnOverAPage) {
  LocalSite site;
  site.page("look", "Образец страницы",
            "<h1>Образец страницы</h1><p>Текст страницы под панелями браузера.</p>");
  const fs::path shots = LUMRA_SHOTS_DIR;
  fs::create_directories(shots);
  for (const Look& look : kLooks) {
    for (const char* theme : {"light", "dark"}) {
      SCOPED_TRACE(std::string(look.style) + " " + theme);
      prepare_settings({{"ui_style", look.style}, {"theme", theme}, {"restore_session", false}, {"anim", false}});
      auto p = start({site.url("look")});
      wait_state(*p, [](const json& s) {
        return s["tabs"].size() == 1 && s["tabs"][0]["loading"] == false && s["tabs"][0]["title"] == "Образец страницы";
      });
      EXPECT_EQ(ui(*p, "document.body.dataset.uiPreset"), look.preset);
      EXPECT_EQ(ui(*p, "document.body.classList.contains('helium')"), look.helium);
      EXPECT_TRUE(wait_ui(*p, std::string("document.body.classList.contains('theme-") + theme + "')"));
      // The active tab carries the page's title once the view model names it.
      EXPECT_TRUE(wait_ui(*p, "[...document.querySelectorAll('[data-testid=tab]')].some(function(t){"
                              "return t.classList.contains('active')&&t.textContent.includes('Образец страницы');})"));
      const fs::path shot = shots / (std::string("look-") + look.style + "-" + theme + ".png");
      EXPECT_TRUE(steady_screenshot(*p, shot));
      EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 5000u);
      finish(*p);
    }
  }
}

}  // namespace
}  // namespace lumra::e2e
