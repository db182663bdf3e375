/*
 * Checks how the new tab page is built: settings and quick sites are written into a template's
 * placeholders, and the finished HTML is then kept for later requests. The first tests call
 * fill_ntp_page and shortcuts_json directly with plain values, while the cache tests go through
 * build_ntp_html with a whole app, its clock and its battery state. The kept page is held in
 * app().ai.ntp_cache, so a changed setting shows only after a reset or once the date crosses the
 * edge of the winter window.
 */
#include "app/newtab/ntp_page.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "assets/assets.hpp"

namespace lumra::app::newtab {
namespace {

// Empty parts are kept, so "a||b" gives three strings and a value that came out empty cannot shift
// the ones after it.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (true) {
    const auto bar = text.find('|', from);
    // For the last part bar is npos, and the huge length that results is cut by substr to the end
    // of the text.
    out.push_back(text.substr(from, bar - from));
    if (bar == std::string::npos) return out;
    from = bar + 1;
  }
}

TEST(NtpPage, PlaceholderValuesFollowTheSettings) {
  // Bars separate the placeholders because the font lists contain commas and spaces of their own.
  constexpr std::string_view kProbe =
      "{{PARTICLES}}|{{PARTICLES_TYPE}}|{{PARTICLES_COUNT}}|{{PARTICLES_WIND}}|{{SEARCH_ENGINE}}|{{STYLE}}|{{FONT}}";
  struct Case {
    const char* name;
    std::function<void(settings::Settings&)> change;
    bool energy_low;
    std::vector<std::string> expected;
  };
  // The particle count is held between 10 and 5000, so 0 gives 10 and 99999 gives 5000, while a
  // wind of -35 passes unchanged. New-year particles kept off the pages turn into snow if snow is
  // on, otherwise into stars. Style names are case-sensitive: "Apple" falls back to the chrome
  // look. Snow alone switches the particles on, and a low battery switches them off.
  const Case cases[] = {
      {"defaults", [](settings::Settings&) {}, false,
       {"true", "stars", "60", "0", "google", "style-chrome", "\"Segoe UI\", system-ui, sans-serif"}},
      {"count and wind out of range",
       [](settings::Settings& s) { s.particles_count = 0; s.particles_wind = -35; s.search_engine = "duckduckgo"; },
       false, {"true", "stars", "10", "-35", "ddg", "style-chrome", "\"Segoe UI\", system-ui, sans-serif"}},
      {"many particles, helium look, own engine",
       [](settings::Settings& s) { s.particles_count = 99999; s.ui_style = "helium"; s.search_engine = "own"; s.ui_font = "system"; },
       false, {"true", "stars", "5000", "0", "own", "style-chrome style-helium", "system-ui, \"Segoe UI\", sans-serif"}},
      {"new-year particles off the pages, with snow",
       [](settings::Settings& s) { s.particles_type = "newyear"; s.particles_newyear_pages = false; s.snow = true; s.ui_style = "Apple"; },
       false, {"true", "snow", "60", "0", "google", "style-chrome", "\"Segoe UI\", system-ui, sans-serif"}},
      {"new-year particles off the pages, no snow",
       [](settings::Settings& s) { s.particles_type = "newyear"; s.snow = false; s.ui_font = "georgia"; },
       false, {"true", "stars", "60", "0", "google", "style-chrome", "Georgia, serif"}},
      {"snow and particles off",
       [](settings::Settings& s) { s.particles = false; s.snow = false; s.particles_type = "rain"; s.ui_style = "apple"; },
       false, {"false", "rain", "60", "0", "google", "style-apple", "\"Segoe UI\", system-ui, sans-serif"}},
      {"snow only", [](settings::Settings& s) { s.particles = false; s.snow = true; s.particles_type = "rain"; }, false,
       {"true", "snow", "60", "0", "google", "style-chrome", "\"Segoe UI\", system-ui, sans-serif"}},
      {"low on battery", [](settings::Settings&) {}, true,
       {"false", "stars", "60", "0", "google", "style-chrome", "\"Segoe UI\", system-ui, sans-serif"}},
  };
  for (const Case& c : cases) {
    // Every case starts from fresh defaults, so a change made by one cannot leak into the next.
    settings::Settings s = settings::Settings{};
    c.change(s);
    const std::vector<storage::Shortcut> none;
    EXPECT_EQ(split(fill_ntp_page(kProbe, {s, none, c.energy_low, false})), c.expected) << c.name;
  }
}

TEST(NtpPage, QuickSitesJsonCannotEndTheScriptAndDefaultsFillAnEmptyList) {
  // The JSON is placed inside a script element, where a raw "</script>" in a title would end it
  // early. U+2028 and U+2029 must be escaped too, as older JavaScript engines treat them as line
  // ends inside a string.
  const std::string json = shortcuts_json({{"</script><script>alert(1)//", "https://x.test/?a=<b>"},
                                           {"line\u2028sep\u2029", "https://y.test/"}});
  EXPECT_EQ(json.find('<'), std::string::npos);
  EXPECT_EQ(json.find("\u2028"), std::string::npos);
  EXPECT_EQ(json.find("\u2029"), std::string::npos);
  EXPECT_NE(json.find(R"(\u003c/script>)"), std::string::npos);
  // Escaping changes only how the text is written: parsing gives back the exact titles.
  const auto back = nlohmann::json::parse(json);
  EXPECT_EQ(back[0]["title"], "</script><script>alert(1)//");
  EXPECT_EQ(back[1]["title"], "line\u2028sep\u2029");
  // One title that is not valid UTF-8 turns the whole list into an empty array.
  EXPECT_EQ(shortcuts_json({{"bad \xff", "https://z.test/"}}), "[]");

  const std::vector<storage::Shortcut> none;
  const settings::Settings s{};
  const auto defaults = nlohmann::json::parse(fill_ntp_page("{{SHORTCUTS}}", {s, none, false, false}));
  ASSERT_EQ(defaults.size(), 9u);
  EXPECT_EQ(defaults[0]["title"], "Gmail");
  EXPECT_EQ(defaults[8]["url"], "#music");
}

TEST(NtpPage, TheDocumentHasEveryPlaceholderFilled) {
  const settings::Settings s{};
  const std::vector<storage::Shortcut> sites = {{"Сайт", "https://site.test/"}};
  const std::string page = fill_ntp_page(assets::get(assets::kNewTabPage), {s, sites, false, true});
  // Run on the real template, this catches a placeholder that was added to the page but is never
  // given a value.
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_NE(page.find(R"(let SHORTCUTS = [{"title":"Сайт","url":"https://site.test/"}];)"), std::string::npos);
  EXPECT_NE(page.find("const WINTER_ACTIVE = true;"), std::string::npos);
  EXPECT_NE(page.find("<title>Новая вкладка</title>"), std::string::npos);
}

// Gives Unix milliseconds for noon in the machine's own time zone, which keeps the date well away
// from midnight. An isdst of -1 leaves it to mktime to decide whether summer time applies.
std::uint64_t local_noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return static_cast<std::uint64_t>(std::mktime(&t)) * 1000;
}

class NtpCacheTest : public test::AppFixture {};

TEST_F(NtpCacheTest, TheKeptPageServesUntilTheDateCrossesTheWinterWindow) {
  make_app();
  app().store.settings.winter_auto = true;
  app().store.settings.winter_on = false;
  // The window runs over the turn of the year, so its start is later in the calendar than its end.
  app().store.settings.winter_start = "12-01";
  app().store.settings.winter_end = "01-14";
  app().ai.ntp_cache.reset();
  clock.set_unix_millis(local_noon(2026, 11, 30));
  const std::string autumn = build_ntp_html(app());
  EXPECT_NE(autumn.find("const WINTER_ACTIVE = false;"), std::string::npos);

  // Without a refresh the kept page is served as it is.
  app().store.settings.anim = false;
  EXPECT_EQ(build_ntp_html(app()), autumn);

  // The first day of the window forces a new build, which also picks up the anim change that the
  // kept page had not shown.
  clock.set_unix_millis(local_noon(2026, 12, 1));
  const std::string winter = build_ntp_html(app());
  EXPECT_NE(winter.find("const WINTER_ACTIVE = true;"), std::string::npos);
  EXPECT_NE(winter.find("const ANIM = false;"), std::string::npos);
  EXPECT_EQ(build_ntp_html(app()), winter);

  // January 15 is the day after the window's end, so the page is built once more, now without
  // winter.
  clock.set_unix_millis(local_noon(2027, 1, 15));
  EXPECT_NE(build_ntp_html(app()).find("const WINTER_ACTIVE = false;"), std::string::npos);
}

TEST_F(NtpCacheTest, EnergySaverOnBatteryBelowItsThresholdStopsTheParticles) {
  make_app();
  auto& st = app().store.settings;
  st.energy_saver = true;
  st.energy_threshold_pct = 20;
  st.particles = true;
  // The threshold itself is not low: at 20 percent the particles still run, at 15 they stop. With
  // on_ac at 1 or 2 even 5 percent leaves them running, so only 0 lets the saver act.
  const struct {
    std::uint8_t on_ac;
    std::uint32_t battery;
    const char* particles;
  } cases[] = {{0, 15, "false"}, {0, 20, "true"}, {1, 5, "true"}, {2, 5, "true"}};
  for (const auto& c : cases) {
    app().tabs.on_ac = c.on_ac;
    app().tabs.battery_percent = c.battery;
    // Dropping the kept page makes each case build its own from the battery state just set.
    app().ai.ntp_cache.reset();
    EXPECT_NE(build_ntp_html(app()).find(std::string("const PARTICLES = ") + c.particles + ";"), std::string::npos)
        << int(c.on_ac) << " " << c.battery;
  }
}

}  // namespace
}  // namespace lumra::app::newtab
