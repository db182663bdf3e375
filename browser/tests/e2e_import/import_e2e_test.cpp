// Import from another browser's profile in the running program: the user
// opens the menu, picks the import panel, sees the browser found in the
// (fake) home folder and presses its import button.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/sqlite.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

class ImportE2e : public UiSession {
 protected:
  // The program looks for other browsers under the test's own home.
  void SetUp() override {
    UiSession::SetUp();
    if (IsSkipped()) return;
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    UiSession::TearDown();
  }

  testing::TempDir home_;
  std::optional<std::string> old_home_;
};

TEST_F(ImportE2e, TheMenuOpensTheFoundBrowsersAndARowImportsItsBookmarksAndHistory) {
  const fs::path profile = home_.path() / ".config/google-chrome/Default";
  fs::create_directories(profile);
  testing::write_file(profile / "Bookmarks",
                      json{{"roots", {{"bookmark_bar", {{"type", "folder"}, {"children", {{{"type", "url"},
                           {"name", "Imported page"}, {"url", "https://imported.test/"}}}}}}}}}.dump());
  {
    auto db = base::Database::open(profile / "History", base::sqlite_open::read_write | base::sqlite_open::create);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->execute_batch("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, last_visit_time INTEGER)"));
    ASSERT_TRUE(db->execute("INSERT INTO urls(url, title, last_visit_time) VALUES('https://visited.test/', 'Visited', ?1)",
                            std::int64_t{13'300'000'000'000'000}));
  }

  auto p = start();
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-import"))));
  ASSERT_TRUE(press(*p, testid("menu-import")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("import-row"))));
  const json line = ui(*p, "document.querySelector('[data-testid=import-row] .row-sub').textContent");
  EXPECT_EQ(line, "закладки · история · " + profile.string());
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=import-row] .row-title').textContent"), "Google Chrome");

  ASSERT_TRUE(press(*p, testid("import-run")));
  const json s = wait_state(*p, [](const json& st) { return st["status"] == "Google Chrome: +1 закладок, +1 истории."; });
  EXPECT_EQ(s["status"], "Google Chrome: +1 закладок, +1 истории.");
  // The bookmark as the UI page holds it (a push carries the list only when it changed).
  EXPECT_TRUE(wait_ui(*p, "(window.__lumraState().bookmarks || []).some(function (b) {"
                          " return b && b.url === 'https://imported.test/'; })"));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=import-status]')?.textContent === "
                          "'Google Chrome: +1 закладок, +1 истории.'"));
  finish(*p);
}

TEST_F(ImportE2e, WithNoBrowserThePanelSaysSo) {
  auto p = start();
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-import"))));
  ASSERT_TRUE(press(*p, testid("menu-import")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("import-empty"))));
  EXPECT_TRUE(eventually(*p, [](const json& st) { return st["status"] == "Браузеры для импорта не найдены."; }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
