#include "app/passwords/page_bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/hub.hpp"
#include "app/state/view_model.hpp"
#include "platform/secrets/fake_secret_protector.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PageBridge : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    for (const char* name : {"passwords.db", "passwords.db-wal", "passwords.db-shm", "passwords.db.bak",
                             "passwords.key", "passwords.master"}) {
      std::error_code ec;
      fs::remove_all(storage::current_profile_dir() / name, ec);
    }
    make_app();
    app().passwords.protector = std::make_shared<platform::secrets::FakeSecretProtector>();
    commands::handle_chrome_command(app(), R"({"cmd":"vaultCreate","password":"","repeat":""})");
    ASSERT_TRUE(app().passwords.vault.has_value());
    tab = open_tab("https://site.test/login");
  }

  // A message as the page script posts it, through the page message router.
  void post(json message, std::uint64_t from = 0) {
    if (!message.contains("secret")) message["secret"] = app().protection.bridge_secret;
    if (!message.contains("origin")) message["origin"] = "https://site.test";
    message["tw"] = "pw";
    chrome::page_ipc_dispatch(app(), from ? from : tab, false, message.dump(), "https://site.test/login");
  }

  // Calls the browser made in the tab's page since the last look.
  std::vector<std::string> page_calls() {
    auto& calls = tab_record(tab).calls;
    std::vector<std::string> out;
    for (std::size_t i = seen; i < calls.size(); ++i) {
      if (calls[i].starts_with("script isolated window.__lumraPw")) out.push_back(calls[i].substr(16));
    }
    seen = calls.size();
    return out;
  }

  std::uint64_t tab = 0;
  std::size_t seen = 0;
};

TEST_F(PageBridge, OnlyTheTabsOwnPageWithTheSecretIsAnswered) {
  (void)page_calls();
  post({{"op", "hello"}, {"secret", "wrong"}});
  post({{"op", "hello"}, {"origin", "https://other.test"}});
  post({{"op", "hello"}}, 987654);  // no such tab
  post({{"op", "nonsense"}});
  EXPECT_TRUE(page_calls().empty());
  // Case and a default port make no difference to the origin.
  post({{"op", "hello"}, {"origin", "HTTPS://SITE.test:443"}});
  const auto calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("window.__lumraPw && window.__lumraPw.config(")) << calls[0];
  EXPECT_NE(calls[0].find("\"count\":0"), std::string::npos);
  EXPECT_NE(calls[0].find("\"locked\":false"), std::string::npos);
}

TEST_F(PageBridge, SubmitSaveFillAndUpdate) {
  (void)page_calls();
  post({{"op", "submit"}, {"username", " ann "}, {"password", "pw-1"}});
  // The offer is the browser's own panel: the page is told nothing, and
  // the view model carries no password.
  EXPECT_TRUE(page_calls().empty());
  ASSERT_TRUE(app().passwords.save_prompt.has_value());
  EXPECT_EQ(app().ui.open_panel, "pwsave");
  const json offer = state::build_ui_state(app(), app().bridge, {})["vaultPrompt"];
  EXPECT_EQ(offer["username"], "ann");
  EXPECT_EQ(offer["kind"], "save");
  EXPECT_FALSE(offer.contains("password"));
  const std::uint64_t first = offer["serial"].get<std::uint64_t>();

  // A page load of the same origin in the active tab shows it again.
  app().ui.open_panel.reset();
  passwords::offer_password_save(app(), tab);
  EXPECT_EQ(app().ui.open_panel, "pwsave");
  commands::handle_chrome_command(app(), json{{"cmd", "vaultPromptSave"}, {"serial", first}}.dump());
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  EXPECT_EQ(app().status, "Пароль для https://site.test сохранён.");
  EXPECT_EQ(page_calls().back(), "window.__lumraPw && window.__lumraPw.done(true);");
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
  EXPECT_FALSE(app().ui.open_panel.has_value());

  // The same login again: nothing to offer.
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-1"}});
  EXPECT_FALSE(app().passwords.save_prompt.has_value());

  // An update keeps the note, title and username the user gave the entry.
  auto& entry = app().passwords.vault->entries[0];
  const auto id = entry.id;
  commands::handle_chrome_command(app(), json{{"cmd", "vaultSave"}, {"id", id}, {"origin", "https://site.test"},
                                              {"title", "Мой сайт"}, {"username", "ann"}, {"password", ""},
                                              {"note", "заметка"}}.dump());
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-2"}});
  ASSERT_TRUE(app().passwords.save_prompt.has_value());
  EXPECT_EQ(app().passwords.save_prompt->kind, "update");
  commands::handle_chrome_command(
      app(), json{{"cmd", "vaultPromptSave"}, {"serial", passwords::offer_serial(*app().passwords.save_prompt)}}.dump());
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  const auto& updated = app().passwords.vault->entries[0];
  EXPECT_EQ(updated.password, "pw-2");
  EXPECT_EQ(updated.title, "Мой сайт");
  EXPECT_EQ(updated.note, "заметка");
  EXPECT_EQ(updated.username, "ann");
  (void)page_calls();

  // A key beside the field opens the site's accounts in the browser's own
  // list; the user's pick there fills the page, on this origin only.
  app().ui.open_panel.reset();
  post({{"op", "list"}, {"gesture", true}});
  EXPECT_EQ(app().ui.open_panel, "pwmenu");
  EXPECT_TRUE(page_calls().empty());
  commands::handle_chrome_command(app(), json{{"cmd", "vaultFill"}, {"id", id}}.dump());
  auto calls = page_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], R"(window.__lumraPw && window.__lumraPw.fill({"origin":"https://site.test","password":"pw-2","username":"ann"});)");

  // "Never" for the site: no more offers.
  post({{"op", "submit"}, {"username", "bob"}, {"password", "x"}});
  ASSERT_TRUE(app().passwords.save_prompt.has_value());
  commands::handle_chrome_command(
      app(), json{{"cmd", "vaultPromptNever"}, {"serial", passwords::offer_serial(*app().passwords.save_prompt)}}.dump());
  EXPECT_EQ(app().status, "Сохранение паролей для https://site.test отключено.");
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
  post({{"op", "submit"}, {"username", "carl"}, {"password", "y"}});
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
}

// Whatever the page's side sends, even marked as the user's click, neither
// hands out a password nor stores or drops an offer: only the browser's
// own panels do. An answer to an offer that has been replaced since (the
// page sent another login while the user looked) stores nothing.
TEST_F(PageBridge, OnlyTheBrowsersOwnPanelsFillOrAnswerAnOffer) {
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-1"}});
  ASSERT_TRUE(app().passwords.save_prompt.has_value());
  const std::uint64_t shown = passwords::offer_serial(*app().passwords.save_prompt);
  (void)page_calls();
  for (const char* op : {"save", "never", "dismiss", "openPanel"}) {
    post({{"op", op}, {"gesture", true}});
    EXPECT_TRUE(app().passwords.vault->entries.empty()) << op;
    EXPECT_TRUE(app().passwords.save_prompt.has_value()) << op;
  }
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-other"}});
  ASSERT_NE(passwords::offer_serial(*app().passwords.save_prompt), shown);
  for (const char* cmd : {"vaultPromptSave", "vaultPromptNever", "vaultPromptDismiss"}) {
    commands::handle_chrome_command(app(), json{{"cmd", cmd}, {"serial", shown}}.dump());
    EXPECT_TRUE(app().passwords.vault->entries.empty()) << cmd;
    EXPECT_TRUE(app().passwords.save_prompt.has_value()) << cmd;
  }
  commands::handle_chrome_command(
      app(), json{{"cmd", "vaultPromptSave"}, {"serial", passwords::offer_serial(*app().passwords.save_prompt)}}.dump());
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  EXPECT_EQ(app().passwords.vault->entries[0].password, "pw-other");

  const auto id = app().passwords.vault->entries[0].id;
  (void)page_calls();
  post({{"op", "fill"}, {"id", id}, {"gesture", true}});
  EXPECT_TRUE(page_calls().empty());
  // A key in a tab the user is not looking at opens nothing.
  app().ui.open_panel.reset();
  const auto front = open_tab("https://other.test/");
  post({{"op", "list"}, {"gesture", true}});
  EXPECT_FALSE(app().ui.open_panel.has_value());
  (void)front;
}

TEST_F(PageBridge, PrivateTabsAndALockedVault) {
  const auto priv = open_tab("https://site.test/login", true);
  post({{"op", "submit"}, {"username", "ann"}, {"password", "p"}}, priv);
  EXPECT_FALSE(app().passwords.save_prompt.has_value());

  // Locked by the user: a submit neither opens the vault nor offers.
  commands::handle_chrome_command(app(), R"({"cmd":"vaultLock"})");
  post({{"op", "submit"}, {"username", "ann"}, {"password", "p"}});
  EXPECT_FALSE(app().passwords.vault.has_value());
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
}

}  // namespace
}  // namespace lumra::app::test
