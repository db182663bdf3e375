// Oversized scripts in the profile's folder: a file far over the script
// ceiling is skipped with a status and a log line while the window comes
// up; a header with megabyte-long texts leaves the view model small; large
// files past what all scripts may hold together are left out and named,
// and the window still opens a tab at a click.
#include <filesystem>
#include <string>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(UiSession, OversizedScriptsNeitherStallTheStartNorFloodTheViewModel) {
  fs::create_directories(data() / "userscripts");
  // 400 MB that hold no disk blocks.
  testing::write_file(data() / "userscripts" / "huge.user.js", "");
  fs::resize_file(data() / "userscripts" / "huge.user.js", std::uintmax_t{400} << 20);
  const std::string long_name(1 << 20, 'N');
  testing::write_file(data() / "userscripts" / "long.user.js",
                      "// ==UserScript==\n// @name " + long_name + "\n// @description " + long_name +
                          "\n// @match https://a.test/*\n// ==/UserScript==\n");
  // After the 2 MB header above only two of these fit together.
  for (const char* name : {"zbig1.user.js", "zbig2.user.js", "zbig3.user.js", "zbig4.user.js"}) {
    std::string code = "// ==UserScript==\n// @name " + std::string(name) +
                       "\n// @match *://*/*\n// ==/UserScript==\ndocument.documentElement.dataset.big" +
                       name[4] + " = '1';\n/*";
    code.resize(std::size_t{6} << 20, 'x');
    code.replace(code.size() - 2, 2, "*/");
    testing::write_file(data() / "userscripts" / name, code);
  }
  LocalSite site;
  site.page("plain", "Простая", "<p>текст</p>");
  auto p = start();
  EXPECT_TRUE(eventually(*p, [](const json& s) {
    return s["status"] == "Скрипты больше 8 МБ не загружены: huge.user.js. "
                          "Не загружены скрипты сверх 16 МБ на все: zbig3.user.js, zbig4.user.js";
  })) << state(*p)["status"];
  // The extensions panel, opened by clicks, names them below its list.
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-extensions"))));
  ASSERT_TRUE(press(*p, testid("menu-extensions")));
  EXPECT_TRUE(wait_ui(*p, "(document.querySelector('.us-left-out')||{}).textContent==='Скрипты больше 8 МБ не "
                          "загружены: huge.user.js. Не загружены скрипты сверх 16 МБ на все: zbig3.user.js, "
                          "zbig4.user.js'"))
      << ui(*p, "document.querySelector('.us-list').textContent");
  // A tab opened by a click runs the two that were taken, not the others.
  const auto tabs_before = state(*p)["tabs"].size();
  ASSERT_TRUE(press(*p, testid("new-tab")));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["tabs"].size() == tabs_before + 1; }));
  open_address(*p, site.url("plain"));
  EXPECT_TRUE(wait_tab(*p, "document.documentElement.dataset.big1 === '1' && document.documentElement.dataset.big2 === '1'"));
  EXPECT_EQ(tab(*p, "String(document.documentElement.dataset.big3) + String(document.documentElement.dataset.big4)"),
            "undefinedundefined");
  const fs::path log = data() / "logs" / "lumra.log";
  const std::string logged = fs::exists(log) ? testing::read_file(log) : std::string();
  EXPECT_NE(logged.find("huge.user.js: файл больше 8 МБ, не прочитан"), std::string::npos) << logged;

  // The whole view model stays small although the header is 2 MB.
  EXPECT_LT(state(*p).dump().size(), std::size_t{200'000});
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
