// Oversized scripts in the profile's folder: a file far over the script
// ceiling is skipped with a status and a log line while the window comes
// up; a header with megabyte-long texts leaves the view model small.
#include <filesystem>
#include <string>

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
  auto p = start();
  EXPECT_TRUE(eventually(*p, [](const json& s) {
    return s["status"] == "Скрипты больше 8 МБ не загружены: huge.user.js";
  })) << state(*p)["status"];
  const fs::path log = data() / "logs" / "lumra.log";
  const std::string logged = fs::exists(log) ? testing::read_file(log) : std::string();
  EXPECT_NE(logged.find("huge.user.js: файл больше 8 МБ, не прочитан"), std::string::npos) << logged;

  // The whole view model stays small although the header is 2 MB.
  EXPECT_LT(state(*p).dump().size(), std::size_t{200'000});
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
