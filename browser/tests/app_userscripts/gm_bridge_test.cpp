// The userscript bridge of the App on the fake backend: which page messages
// it admits, what lands in the value database, and where its answers may go.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <string>

#include "app/app_fixture.hpp"
#include "app/chrome/binding/command_handler.hpp"
#include "app/chrome/binding/ui_bridge.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/inject.hpp"
#include "userscripts/values.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

std::string script(const std::string& name, const std::string& match) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match " + match +
         "\n// @grant GM_setValue\n// ==/UserScript==\nrun();\n";
}

class GmBridge : public test::AppFixture {
 protected:
  std::string profile() const {
    return std::string("gm-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }

  void SetUp() override {
    test::AppFixture::SetUp();
    std::filesystem::create_directories(folder());
    testing::write_file(folder() / "a.user.js", script("Первый", "https://a.test/*"));
    testing::write_file(folder() / "b.user.js", script("Второй", "https://a.test/*"));
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
    for (const auto& s : *app().userscripts->snapshot()) ids[s.name] = s.id;
  }

  std::string token(const std::string& id) const {
    return userscripts::script_token(app_const().protection.bridge_secret, id);
  }
  const App& app_const() const { return const_cast<GmBridge*>(this)->app(); }

  json message(const std::string& name, const std::string& op) {
    return {{"tw", "gm"},          {"script", ids[name]},      {"token", token(ids[name])},
            {"origin", "https://a.test"}, {"href", "https://a.test/page"}, {"op", op}};
  }
  void post(std::uint64_t tab, const json& m) { chrome::page_ipc_dispatch(app(), tab, false, m.dump(), "https://a.test/page"); }
  json stored(const std::string& name) { return userscripts::load_gm_values(folder(), ids[name]); }

  std::map<std::string, std::string> ids;
};

TEST_F(GmBridge, OnlyAMessageTiedToAnEnabledScriptOnThatPageIsAdmitted) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                              {"id", ids["Второй"]}, {"enabled", false}}.dump());
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    bool admitted;
  };
  const std::vector<Case> cases{
      {"as sent", [](json&) {}, true},
      {"the token of another script", [&](json& m) { m["token"] = token(ids["Второй"]); }, false},
      {"a token of another run", [&](json& m) { m["token"] = userscripts::script_token("old", ids["Первый"]); }, false},
      {"no token", [](json& m) { m.erase("token"); }, false},
      {"an empty script id", [](json& m) { m["script"] = ""; m["token"] = ""; }, false},
      {"a frame of another origin", [](json& m) { m["origin"] = "https://b.test"; }, false},
      {"the same origin written otherwise", [](json& m) { m["origin"] = "HTTPS://A.TEST:443"; }, true},
      {"an href that is not http: the tab's address decides", [](json& m) { m["href"] = "ftp://a.test/x"; }, true},
      {"a page the script does not run on", [](json& m) { m["href"] = "https://a.test.evil/x"; }, false},
      {"an op in other letters", [](json& m) { m["op"] = "SetValue"; }, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    json m = message("Первый", "setValue");
    m["key"] = "k" + std::to_string(i);
    m["value"] = json{{"n", i}};
    cases[i].change(m);
    post(tab, m);
    EXPECT_EQ(stored("Первый").contains("k" + std::to_string(i)), cases[i].admitted) << cases[i].what;
  }
  // A disabled script's messages are dropped, even with its own token.
  json m = message("Второй", "setValue");
  m["key"] = "k";
  m["value"] = 1;
  post(tab, m);
  EXPECT_TRUE(stored("Второй").empty());
  EXPECT_EQ(stored("Первый")["k0"], (json{{"n", 0}}));

  json del = message("Первый", "deleteValue");
  del["key"] = "k0";
  post(tab, del);
  EXPECT_FALSE(stored("Первый").contains("k0"));
}

TEST_F(GmBridge, NewPagesBootWithTheStoredValuesAndAnswersGoOnlyToAProvenView) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  const std::uint64_t silent = open_tab("https://a.test/other");
  json m = message("Первый", "setValue");
  m["key"] = "seen";
  m["value"] = "да";
  post(tab, m);
  // The page data built from now on carries the value, inside the boot call.
  const std::string& page = app().protection.inject_script.page_world;
  EXPECT_NE(page.find("__lumraGmBoot("), std::string::npos);
  EXPECT_NE(page.find(R"("values":{"seen":"да"})"), std::string::npos);
  EXPECT_EQ(page.find("__lumraGmValues"), std::string::npos);
  // Private windows get no userscripts while the setting is off.
  EXPECT_EQ(app().protection.inject_script_private.page_world.find("__lumraGmBoot("), std::string::npos);

  json open = message("Первый", "openTab");
  open["reqId"] = "t1-abc";
  open["url"] = "https://b.test/";
  open["active"] = false;
  const auto tabs_before = app().tabs.list.size();
  post(tab, open);
  ASSERT_EQ(app().tabs.list.size(), tabs_before + 1);
  const std::uint64_t opened = app().tabs.list.back().id;
  const auto& calls = tab_record(tab).scripts;
  ASSERT_FALSE(calls.empty());
  const std::string expected = "window.__lumraGmDispatch && window.__lumraGmDispatch(" +
                               json(userscripts::dispatch_secret(app().protection.bridge_secret)).dump() + ", " +
                               json{{"type", "openTab"}, {"reqId", "t1-abc"}, {"id", opened}}.dump() + ");";
  EXPECT_EQ(calls.back().source, expected);
  EXPECT_EQ(calls.back().world, platform::ScriptWorld::page);

  // A view that never showed it runs the runtime gets nothing: there the
  // receiver could be the page's own function.
  const auto deliveries = [&](std::uint64_t id) {
    return std::ranges::count_if(tab_record(id).scripts, [](const platform::fake::ScriptCall& c) {
      return c.source.find("__lumraGmDispatch") != std::string::npos;
    });
  };
  scripts::gm_dispatch(app(), silent, R"({"type":"value"})");
  EXPECT_EQ(deliveries(silent), 0);

  // A change is told to the other tabs whose runtime spoke up, not to the sender.
  const std::uint64_t listener = open_tab("https://a.test/third");
  json hello = message("Первый", "error");
  hello["message"] = "boom";
  post(listener, hello);
  const auto sender_before = deliveries(tab);
  json del = message("Первый", "deleteValue");
  del["key"] = "seen";
  post(tab, del);
  ASSERT_FALSE(tab_record(listener).scripts.empty());
  EXPECT_NE(tab_record(listener).scripts.back().source.find(
                json{{"type", "value"}, {"script", ids["Первый"]}, {"key", "seen"}, {"value", nullptr}, {"deleted", true}}
                    .dump()),
            std::string::npos);
  EXPECT_EQ(deliveries(silent), 0);
  EXPECT_EQ(deliveries(tab), sender_before);

  const auto tabs_open = app().tabs.list.size();
  json close = message("Первый", "closeTab");
  close["id"] = opened;
  post(tab, close);
  EXPECT_EQ(app().tabs.list.size(), tabs_open - 1);

  // Switched off in the panel (the seeded ones too), the scripts leave the
  // pages made afterwards, the runtime with them.
  for (const auto& [name, id] : ids)
    commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                                {"id", id}, {"enabled", false}}.dump());
  EXPECT_EQ(app().protection.inject_script.page_world.find("__lumraGmBoot"), std::string::npos);
}

}  // namespace
}  // namespace lumra::app
