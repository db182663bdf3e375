// The userscripts folder command and the catalog's dismiss and page-open
// acts, sent through the App's one handler on the fake backend with a real
// profile folder and a fake desktop that records what it was asked to open.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "platform/system/fake/fake_desktop_services.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

// Sends UI commands as JSON text and app events by hand, then checks what came out: paths the
// desktop fake opened, the status line, recorded UI calls, tabs, waiting prompts and files on
// disk. A test calls start() first, since it builds the App and sets desktop_. The install path
// runs in stages: an InstallPrompt event stores a candidate under a token, a command naming that
// token queues an event, and the test takes it from posted() and hands it back to the App. Files
// and the closing UI call are checked after that last step.
std::string script(const std::string& name) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match https://a.test/*\n"
         "// ==/UserScript==\nrun();\n";
}

class FolderAndCatalogActs : public test::AppFixture {
 protected:
  // The running test's name keeps the profile folders apart, so this works only while a test runs.
  // The longest name here gives 59 characters; a longer test name comes up against the limit on
  // profile ids.
  std::string profile() const {
    return std::string("acts-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }

  // May run several times in one test: the App and desktop are new, while the profile folder on
  // disk stays, because its name depends on the test alone.
  void start() {
    (void)test::data_base();
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
    auto desktop = std::make_unique<platform::system::fake::FakeDesktop>();
    // The raw pointer is taken before the move, which empties the unique_ptr. The App owns the
    // fake from then on, so desktop_ is good only until the next start() replaces it.
    desktop_ = desktop.get();
    app().system.desktop = std::move(desktop);
  }

  void send(const json& message) { commands::handle_chrome_command(app(), message.dump()); }

  // Searches from the newest call back and returns what follows the opening parenthesis, closing
  // characters included: "window.f && window.f(1);" gives "1);". With no such call the result is
  // empty.
  std::string last_call(const std::string& function) {
    const std::string prefix = "window." + function + " && window." + function + "(";
    const auto& calls = ui_record().calls;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      const auto at = it->find(prefix);
      if (at != std::string::npos) return it->substr(at + prefix.size());
    }
    return {};
  }

  platform::system::fake::FakeDesktop* desktop_ = nullptr;
};

// Both ways in: the command of the main UI and the catalog panel's act.
TEST_F(FolderAndCatalogActs, TheFolderIsMadeReadAgainAndShownInTheFileManager) {
  const json commands[] = {{{"cmd", "userscripts"}}, {{"cmd", "userscriptsCatalog"}, {"act", "folder"}}};
  for (const json& command : commands) {
    SCOPED_TRACE(command.dump());
    start();
    // Removed after start(), so that the command itself has to create the folder, and so that the
    // second round doesn't find the script dropped in the first.
    std::filesystem::remove_all(folder());

    send(command);
    ASSERT_TRUE(std::filesystem::is_directory(folder()));
    ASSERT_EQ(desktop_->opened_paths.size(), 1u);
    EXPECT_EQ(desktop_->opened_paths[0], folder());
    EXPECT_TRUE(app().status.empty()) << app().status;
    // Counted rather than fixed, because the snapshot may hold scripts other than the dropped one.
    const std::size_t before = app().userscripts->snapshot()->size();

    // A file dropped in by hand reaches the list and the pages' scripts on
    // the next look at the folder.
    testing::write_file(folder() / "dropped.user.js", script("Положенный руками"));
    send(command);
    EXPECT_EQ(app().userscripts->snapshot()->size(), before + 1);
    const auto& inject = app().protection.inject_script;
    EXPECT_NE(inject.userscripts.find("Положенный руками"), std::string::npos);
  }
}

TEST_F(FolderAndCatalogActs, AFileManagerThatDoesNotStartIsAVisibleStatus) {
  start();
  desktop_->failure = "no file manager";
  send({{"cmd", "userscripts"}});
  // The status names the folder and leaves out the desktop's own failure text.
  EXPECT_EQ(app().status, "Не удалось открыть папку скриптов: " + folder().string());
  EXPECT_NE(ui_record().calls.back().find("Не удалось открыть папку скриптов"), std::string::npos);
}

TEST_F(FolderAndCatalogActs, OpenAcceptsOnlyAddressesUnderTheCatalogSite) {
  struct Case {
    std::string url;
    bool opens;
  };
  // The slash after the host decides: the address with ".evil.test" appended shares the text up to
  // "greasyfork.org" but has a dot where the slash must be, and the bare host has nothing there.
  const Case cases[] = {
      {"https://greasyfork.org/ru/scripts/1-tool", true},
      {"https://greasyfork.org/", true},
      {"https://greasyfork.org", false},
      {"https://greasyfork.org.evil.test/scripts/1", false},
      {"http://greasyfork.org/ru/scripts/1", false},
      {"https://evil.test/?https://greasyfork.org/", false},
      {"javascript:alert(1)//https://greasyfork.org/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    start();
    (void)open_tab("https://a.test/");
    // A panel is open beforehand so both outcomes show: an accepted address closes it, a refused
    // one leaves it.
    app().ui.open_panel = "extensions";
    const std::size_t tabs_before = app().tabs.list.size();
    send({{"cmd", "userscriptsCatalog"}, {"act", "open"}, {"url", c.url}});
    if (c.opens) {
      ASSERT_EQ(app().tabs.list.size(), tabs_before + 1);
      EXPECT_EQ(app().tabs.list.at(app().tabs.active).url, c.url);
      EXPECT_FALSE(app().ui.open_panel.has_value());
    } else {
      EXPECT_EQ(app().tabs.list.size(), tabs_before);
      EXPECT_EQ(app().ui.open_panel, "extensions");
    }
  }
}

TEST_F(FolderAndCatalogActs, ADismissedPromptMakesItsInstallStaleAndLeavesTheOthers) {
  start();
  InstallCandidate candidate{CatalogScript{"77", "Catalog tool", "greasyfork:77"}, R"({"name":"Catalog tool"})",
                             script("Catalog tool"), "77-catalog-tool.user.js", "", 77};
  // The same candidate twice gives two prompts with separate tokens, so cancelling is tied to the
  // token and not to the script or its file name.
  handle_app_event(app(), InstallPrompt{candidate});
  handle_app_event(app(), InstallPrompt{candidate});
  ASSERT_EQ(app().scripts.install_prompts.size(), 2u);
  // Keys are copied out because cancelling and installing remove the map entries that hold them.
  // Which of the two comes first doesn't matter.
  const std::string dismissed = app().scripts.install_prompts.begin()->first;
  const std::string kept = std::next(app().scripts.install_prompts.begin())->first;

  send({{"cmd", "userscriptsCatalog"}, {"act", "cancel"}, {"token", dismissed}});
  send({{"cmd", "userscriptsCatalog"}, {"act", "install"}, {"token", dismissed}});
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(last_call("usInstallDone"), "{ok:false,error:'Подтверждение устарело. Скачайте скрипт заново.'});");
  EXPECT_FALSE(std::filesystem::exists(folder() / "77-catalog-tool.user.js"));

  // An unknown token dismisses nothing.
  send({{"cmd", "userscriptsCatalog"}, {"act", "cancel"}, {"token", "no-such-token"}});
  send({{"cmd", "userscriptsCatalog"}, {"act", "install"}, {"token", kept}});
  for (auto& event : posted()) handle_app_event(app(), std::move(event));
  EXPECT_TRUE(std::filesystem::exists(folder() / "77-catalog-tool.user.js"));
  EXPECT_TRUE(app().scripts.install_prompts.empty());
}

// "Скачать" installs what the prompt showed: the prepared code kept under
// its token, never a second download that could differ from it.
TEST_F(FolderAndCatalogActs, DownloadSavesAndInstallsExactlyTheApprovedCode) {
  start();
  // The extra last line changes the bytes but not the metadata, so the comparisons below tell this
  // code from a plain script() result.
  const std::string approved = script("Catalog saver") + "// approved\n";
  handle_app_event(app(), InstallPrompt{InstallCandidate{CatalogScript{"78", "Catalog saver", "greasyfork:78"},
                                                         R"({"name":"Catalog saver"})", approved,
                                                         "78-catalog-saver.user.js", "", 78,
                                                         "http://127.0.0.1:9/scripts/78/script.user.js"}});
  ASSERT_EQ(app().scripts.install_prompts.size(), 1u);
  const std::string token = app().scripts.install_prompts.begin()->first;

  send({{"cmd", "userscriptsCatalog"}, {"act", "download"}, {"token", token}});
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  for (auto& event : events) handle_app_event(app(), std::move(event));
  // The success reply is strict JSON once the trailing ");" is cut off. The refusal has unquoted
  // keys and single quotes, so it is compared as text instead.
  const json done = json::parse(last_call("usDownloadDone").substr(0, last_call("usDownloadDone").size() - 2));
  ASSERT_EQ(done["ok"], true) << done.dump();
  const std::filesystem::path saved = done["path"].get<std::string>();
  EXPECT_EQ(testing::read_file(saved), approved);
  EXPECT_EQ(testing::read_file(folder() / "78-catalog-saver.user.js"), approved);
  // The id comes from parsing the approved code under another file name, so the lookup succeeds
  // only if the stored file's name plays no part in the id.
  auto installed = app().userscripts->find(userscripts::parse_userscript_meta(approved, "x.user.js", true).id);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->update_url, "http://127.0.0.1:9/scripts/78/script.user.js");
  std::filesystem::remove(saved);

  // Each prompt saves once.
  send({{"cmd", "userscriptsCatalog"}, {"act", "download"}, {"token", token}});
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(last_call("usDownloadDone"), "{ok:false,error:'Подтверждение устарело. Скачайте скрипт заново.'});");
}

}  // namespace
}  // namespace lumra::app
