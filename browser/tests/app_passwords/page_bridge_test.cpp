#include "app/passwords/page_bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/chrome/binding/command_handler.hpp"
#include "app/chrome/binding/ui_bridge.hpp"
#include "app/hub.hpp"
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
  auto calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], R"(window.__lumraPw && window.__lumraPw.prompt({"id":0,"kind":"save","origin":"https://site.test","password":"pw-1","username":"ann"});)");
  ASSERT_TRUE(app().passwords.save_prompt.has_value());

  // Another tab cannot answer this tab's offer.
  const auto other = open_tab("https://site.test/other");
  post({{"op", "save"}, {"gesture", true}}, other);
  EXPECT_TRUE(app().passwords.vault->entries.empty());

  // The offer is shown again after the next load on the same origin.
  passwords::offer_password_save(app(), tab);
  EXPECT_EQ(page_calls().size(), 1u);
  post({{"op", "save"}, {"gesture", true}});
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  EXPECT_EQ(app().status, "Пароль для https://site.test сохранён.");
  EXPECT_EQ(page_calls().back(), "window.__lumraPw && window.__lumraPw.done(true);");
  EXPECT_FALSE(app().passwords.save_prompt.has_value());

  // The same login again: nothing to offer.
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-1"}});
  EXPECT_TRUE(page_calls().empty());

  // An update keeps the note, title and username the user gave the entry.
  auto& entry = app().passwords.vault->entries[0];
  const auto id = entry.id;
  commands::handle_chrome_command(app(), json{{"cmd", "vaultSave"}, {"id", id}, {"origin", "https://site.test"},
                                              {"title", "Мой сайт"}, {"username", "ann"}, {"password", ""},
                                              {"note", "заметка"}}.dump());
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-2"}});
  calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("\"kind\":\"update\""), std::string::npos);
  post({{"op", "save"}, {"gesture", true}});
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  const auto& updated = app().passwords.vault->entries[0];
  EXPECT_EQ(updated.password, "pw-2");
  EXPECT_EQ(updated.title, "Мой сайт");
  EXPECT_EQ(updated.note, "заметка");
  EXPECT_EQ(updated.username, "ann");
  (void)page_calls();

  // A click in the account menu fills, on this origin only.
  post({{"op", "list"}});
  calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("\"username\":\"ann\""), std::string::npos);
  EXPECT_EQ(calls[0].find("pw-2"), std::string::npos);  // the list carries no password
  post({{"op", "fill"}, {"id", id}, {"gesture", true}});
  calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], R"(window.__lumraPw && window.__lumraPw.fill({"origin":"https://site.test","password":"pw-2","username":"ann"});)");

  // "Never" for the site: no more offers.
  post({{"op", "submit"}, {"username", "bob"}, {"password", "x"}});
  post({{"op", "never"}});
  EXPECT_EQ(app().status, "Сохранение паролей для https://site.test отключено.");
  (void)page_calls();
  post({{"op", "submit"}, {"username", "carl"}, {"password", "y"}});
  EXPECT_TRUE(page_calls().empty());
}

// The page script marks what the user clicked; a fill or a save without
// that mark (a page that reached the script's elements, a stale script)
// neither hands out nor stores a password, and the offer stays for the user.
TEST_F(PageBridge, FillAndSaveNeedTheUsersClick) {
  post({{"op", "submit"}, {"username", "ann"}, {"password", "pw-1"}});
  ASSERT_TRUE(app().passwords.save_prompt.has_value());
  (void)page_calls();
  const json not_clicks[] = {json(), json(false), json("true"), json(1)};
  for (const json& gesture : not_clicks) {
    json save = {{"op", "save"}};
    if (!gesture.is_null()) save["gesture"] = gesture;
    post(save);
    EXPECT_TRUE(app().passwords.vault->entries.empty()) << gesture.dump();
    EXPECT_TRUE(app().passwords.save_prompt.has_value()) << gesture.dump();
  }
  post({{"op", "save"}, {"gesture", true}});
  ASSERT_EQ(app().passwords.vault->entries.size(), 1u);
  const auto id = app().passwords.vault->entries[0].id;
  (void)page_calls();
  for (const json& gesture : not_clicks) {
    json fill = {{"op", "fill"}, {"id", id}};
    if (!gesture.is_null()) fill["gesture"] = gesture;
    post(fill);
    EXPECT_TRUE(page_calls().empty()) << gesture.dump();
  }
  post({{"op", "fill"}, {"id", id}, {"gesture", true}});
  const auto calls = page_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("pw-1"), std::string::npos);
}

TEST_F(PageBridge, PrivateTabsAndALockedVault) {
  const auto priv = open_tab("https://site.test/login", true);
  post({{"op", "submit"}, {"username", "ann"}, {"password", "p"}}, priv);
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
  post({{"op", "fill"}, {"id", 1}, {"gesture", true}}, priv);
  auto& calls = tab_record(priv).calls;
  EXPECT_TRUE(std::ranges::any_of(calls, [](const std::string& c) { return c.ends_with("error('private');"); }));

  // Locked by the user: a submit neither opens the vault nor offers.
  commands::handle_chrome_command(app(), R"({"cmd":"vaultLock"})");
  post({{"op", "submit"}, {"username", "ann"}, {"password", "p"}});
  EXPECT_FALSE(app().passwords.vault.has_value());
  EXPECT_FALSE(app().passwords.save_prompt.has_value());
}

}  // namespace
}  // namespace lumra::app::test
