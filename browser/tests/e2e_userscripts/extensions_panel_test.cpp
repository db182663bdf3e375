// The extensions panel of the running program lists the scripts of the
// profile's folder; its switch and remove button, clicked through the X
// server, change what the panel shows and what lies on disk.
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

std::string script(const std::string& name, const std::string& extra = "") {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace e2e\n// @version 2.5\n// @author Тестер\n" + extra +
         "// ==/UserScript==\n";
}

// The row of the named script, as a selector-free page expression.
std::string row_of(const std::string& name) {
  return "[...document.querySelectorAll('.us-row')].find(function(r){return "
         "r.querySelector('.row-title').textContent===" + json(name).dump() + ";})";
}

TEST_F(UiSession, TheExtensionsPanelListsSwitchesAndRemovesScripts) {
  prepare_settings({{"anim", false}});  // a still page below the panel for the screenshot
  fs::create_directories(data() / "userscripts");
  testing::write_file(data() / "userscripts" / "keep.user.js", script("Держатель", "// @match https://a.test/*\n"));
  testing::write_file(data() / "userscripts" / "gone.user.js", script("Уходящий"));
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  ASSERT_TRUE(wait_ui(*p, "!!" + row_of("Держатель") + "&&!!" + row_of("Уходящий")));
  // What a person reads on the row: author, version, origin and state; the
  // first warning of a script that runs nowhere.
  EXPECT_EQ(ui(*p, row_of("Держатель") + ".querySelector('.row-sub').textContent"),
            "Тестер · v2.5 · Локальный файл · Включён");
  EXPECT_EQ(ui(*p, row_of("Уходящий") + ".querySelector('.us-warning').textContent"),
            "Нет @match или @include: скрипт не будет запускаться.");
  fs::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*p, fs::path(LUMRA_SHOTS_DIR) / "userscripts-panel.png"));

  // Switch "Держатель" off with a real click.
  ASSERT_TRUE(wait_ui(*p, "(function(){var r=" + row_of("Держатель") +
                              ";if(!r)return false;r.querySelector('.switch').setAttribute('data-testid','us-switch');"
                              "return true;})()"));
  press(*p, testid("us-switch"));
  ASSERT_TRUE(wait_ui(*p, "(function(){var r=" + row_of("Держатель") +
                              ";return !!r&&r.classList.contains('off')&&"
                              "r.querySelector('.switch').getAttribute('aria-checked')==='false';})()"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Скрипт выключен."; }));

  // Remove "Уходящий": its file goes and its row with it.
  ASSERT_TRUE(wait_ui(*p, "(function(){var r=" + row_of("Уходящий") +
                              ";if(!r)return false;r.querySelector('.us-remove').setAttribute('data-testid','us-remove');"
                              "return true;})()"));
  press(*p, testid("us-remove"));
  ASSERT_TRUE(wait_ui(*p, "!" + row_of("Уходящий") + "&&!!" + row_of("Держатель")))
      << ui(*p, "document.querySelector('.us-list').outerHTML") << "\nSTATUS " << state(*p)["status"];
  EXPECT_FALSE(fs::exists(data() / "userscripts" / "gone.user.js"));
  EXPECT_TRUE(fs::exists(data() / "userscripts" / "keep.user.js"));
  finish(*p);

  // The choice outlives the run: the next start lists the script switched off.
  auto again = start();
  ask(*again, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  EXPECT_TRUE(wait_ui(*again, "(function(){var r=" + row_of("Держатель") + ";return !!r&&r.classList.contains('off');})()"));
  finish(*again);
}

}  // namespace
}  // namespace lumra::e2e
