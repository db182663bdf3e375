// The userscript bridge of the App on the fake backend: which page messages
// it admits, what lands in the value database, and where its answers may go.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/hub.hpp"
#include "app/state/view_model.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/split_view.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "userscripts/db.hpp"
#include "base/url.hpp"
#include "storage/profile_paths.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/inject.hpp"
#include "userscripts/values.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

// Posts userscript messages to the bridge as a page would, with the sending frame's address passed
// beside the JSON, and reads the effects from the value database, the tab list and the scripts
// recorded for each view. Script files are written before the App is made, so its first snapshot
// already holds them and gives their ids. A message needs a token derived from the App's bridge
// secret and the script id. An admitted message also marks its view as one that may receive
// answers, so several tests send a harmless "error" message first. A second fixture runs the
// admission check over a shared case table.
std::string script(const std::string& name, const std::string& match) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match " + match +
         "\n// @grant GM_setValue\n// ==/UserScript==\nrun();\n";
}

class GmBridge : public test::AppFixture {
 protected:
  // One profile per test, under the 60 characters a profile id may have:
  // a longer name lands in the shared "_invalid" folder, and one test's
  // switched-off scripts stayed off in the next.
  std::string profile() const {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A 64-bit hash has at most 20 digits, so the id is at most 23 characters whatever the test is
    // called.
    return "gm-" + std::to_string(std::hash<std::string>{}(name));
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }

  // The files must be on disk before make_app. Two scripts share the whole of a.test, one is
  // limited to a path there and one belongs to b.test, so tests can tell script, path and site
  // apart.
  void SetUp() override {
    test::AppFixture::SetUp();
    std::filesystem::create_directories(folder());
    testing::write_file(folder() / "a.user.js", script("Первый", "https://a.test/*"));
    testing::write_file(folder() / "b.user.js", script("Второй", "https://a.test/*"));
    testing::write_file(folder() / "c.user.js", script("Узкий", "https://a.test/only/*"));
    testing::write_file(folder() / "d.user.js", script("Справа", "https://b.test/*"));
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
    // Ids are looked up by name from the snapshot, not computed. Scripts the App brings itself
    // land in the map too, which lets a test switch off everything at once.
    for (const auto& s : *app().userscripts->snapshot()) ids[s.name] = s.id;
  }

  // Depends on both this run's secret and the script id, so a token from another run or another
  // script does not fit.
  std::string token(const std::string& id) const {
    return userscripts::script_token(app_const().protection.bridge_secret, id);
  }
  const App& app_const() const { return const_cast<GmBridge*>(this)->app(); }

  // The common part of a message from a page on a.test; callers add the fields their op needs. A
  // misspelt name silently yields an empty id, because ids[name] inserts one.
  json message(const std::string& name, const std::string& op) {
    return {{"tw", "gm"},          {"script", ids[name]},      {"token", token(ids[name])},
            {"origin", "https://a.test"}, {"href", "https://a.test/page"}, {"op", op}};
  }
  // The frame argument stands for what the engine reports and is independent of the origin and
  // href inside the message, so a test can make them disagree. The pane flag says whether the
  // split pane or the main view sent it.
  void post(std::uint64_t tab, const json& m, const std::string& frame = "https://a.test/page", bool pane = false) {
    chrome::page_ipc_dispatch(app(), tab, pane, m.dump(), frame);
  }
  // Read from the folder's database and not from the App's memory, so it shows what was really
  // written.
  json stored(const std::string& name) { return userscripts::load_gm_values(folder(), ids[name]); }

  // A message of `name` from a page at `frame`, its origin and href as the page sees them.
  json from(const std::string& name, const std::string& op, const std::string& frame) {
    json m = message(name, op);
    // Dereferenced without a check, so the frame must be an address that has an origin, such as an
    // http or https one.
    m["origin"] = *base::url_origin(frame);
    m["href"] = frame;
    return m;
  }

  // Leaves the given tab active, since the split opens on the active one. The pane's address is
  // then set directly, without a page load, so the bridge has a page to judge pane messages by. It
  // returns void because ASSERT_TRUE needs that.
  void split(std::uint64_t tab, const std::string& url) {
    tabs::AppTabsHost host(app(), app().tabs);
    tabs::Tabs t{app().tabs, host};
    for (std::size_t i = 0; i < app().tabs.list.size(); ++i)
      if (app().tabs.list[i].id == tab) app().tabs.active = i;
    tabs::open_split_view(t, url, std::nullopt);
    ASSERT_TRUE(tab_of(tab).right_pane && tab_of(tab).right_pane->webview);
    tab_of(tab).right_pane->url = url;
  }
  // Returns a reference into the tab list, so look the tab up again after opening or closing tabs.
  // An unknown id throws, as there is no tab to refer to.
  Tab& tab_of(std::uint64_t id) {
    for (auto& t : app().tabs.list)
      if (t.id == id) return t;
    throw std::runtime_error("no tab");
  }
  // The tab must have a pane with a view, which split() checks.
  platform::fake::ViewRecord& pane_record(std::uint64_t tab) {
    return views().record(tab_of(tab).right_pane->webview->id());
  }
  // Keeps just the bridge's deliveries, in the order they were sent, so back() is the latest one
  // and other scripts run in the view don't disturb the counts.
  static std::vector<std::string> dispatched(const platform::fake::ViewRecord& r) {
    std::vector<std::string> out;
    for (const auto& c : r.scripts)
      if (c.source.find("__lumraGmDispatch(") != std::string::npos) out.push_back(c.source);
    return out;
  }
  // Reads through its own database connection. Ordering by rowid gives the reports in the order
  // they were inserted.
  std::vector<std::string> errors(const std::string& name) {
    std::vector<std::string> out;
    auto db = userscripts::open_userscripts_db(folder());
    auto st = db->prepare("SELECT message FROM errors WHERE script_id=?1 ORDER BY rowid");
    (void)st->bind_all(ids[name]);
    while (st->step().value_or(false)) out.push_back(st->column_text(0));
    return out;
  }

  std::map<std::string, std::string> ids;
};

TEST_F(GmBridge, OnlyAMessageTiedToAnEnabledScriptOnThatPageIsAdmitted) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  // Switched off first, so the later message that carries this script's correct token can only
  // fail because the script is disabled.
  commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                              {"id", ids["Второй"]}, {"enabled", false}}.dump());
  struct Case {
    const char* what;
    // Alters a message that would be admitted as it stands, so each case differs from a good one
    // in a known way.
    std::function<void(json&)> change;
    const char* frame;  // the sending frame's address, as the engine reports it
    bool admitted;
  };
  const char* page = "https://a.test/page";
  const std::vector<Case> cases{
      {"as sent", [](json&) {}, page, true},
      {"the token of another script", [&](json& m) { m["token"] = token(ids["Второй"]); }, page, false},
      {"a token of another run", [&](json& m) { m["token"] = userscripts::script_token("old", ids["Первый"]); }, page,
       false},
      {"no token", [](json& m) { m.erase("token"); }, page, false},
      {"an empty script id", [](json& m) { m["script"] = ""; m["token"] = ""; }, page, false},
      {"the message names another origin than its frame", [](json& m) { m["origin"] = "https://b.test"; }, page,
       false},
      {"the same origin written otherwise", [](json& m) { m["origin"] = "HTTPS://A.TEST:443"; }, page, true},
      {"an href that is not http is not read", [](json& m) { m["href"] = "ftp://a.test/x"; }, page, true},
      {"an href on another site than the frame", [](json& m) { m["href"] = "https://a.test.evil/x"; }, page, false},
      {"a frame of another site that says so",
       [](json& m) { m["origin"] = "https://b.test"; m["href"] = "https://b.test/x"; }, "https://b.test/x", false},
      {"a frame of another site that claims the page's origin", [](json&) {}, "https://b.test/x", false},
      {"a frame of the page's site on another path", [](json& m) { m["href"] = "https://a.test/in/frame"; },
       "https://a.test/in/frame", true},
      {"a local file frame", [](json& m) { m["origin"] = "null"; m["href"] = "file:///tmp/x.html"; },
       "file:///tmp/x.html", false},
      {"no frame address", [](json&) {}, "", false},
      {"an op in other letters", [](json& m) { m["op"] = "SetValue"; }, page, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    json m = message("Первый", "setValue");
    // A separate key for each case, k0 to k14, so a write admitted earlier can't pass for a later
    // one.
    m["key"] = "k" + std::to_string(i);
    m["value"] = json{{"n", i}};
    cases[i].change(m);
    post(tab, m, cases[i].frame);
    EXPECT_EQ(stored("Первый").contains("k" + std::to_string(i)), cases[i].admitted) << cases[i].what;
  }
  // The script's pages are judged by the frame's own address, never by the
  // href the page put in the message.
  json narrow = from("Узкий", "setValue", "https://a.test/only/x");
  narrow["key"] = "claimed";
  narrow["value"] = 1;
  post(tab, narrow, "https://a.test/page");
  EXPECT_TRUE(stored("Узкий").empty());
  narrow["key"] = "real";
  post(tab, narrow, "https://a.test/only/x");
  // Comparing the whole object also shows that "claimed" was not stored along the way.
  EXPECT_EQ(stored("Узкий"), (json{{"real", 1}}));
  // A tab that does not exist, or a pane the tab does not have.
  json ghost = message("Первый", "setValue");
  ghost["key"] = "ghost";
  post(tab + 999, ghost);
  post(tab, ghost, page, true);
  EXPECT_FALSE(stored("Первый").contains("ghost"));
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
  // This tab never posts a message, so it stands for a view whose runtime hasn't spoken.
  const std::uint64_t silent = open_tab("https://a.test/other");
  json m = message("Первый", "setValue");
  m["key"] = "seen";
  m["value"] = "да";
  post(tab, m);
  // The page data built from now on carries the value, inside the boot call.
  const std::string& page = app().protection.inject_script.userscripts;
  EXPECT_NE(page.find("__lumraGmBoot("), std::string::npos);
  EXPECT_NE(page.find(R"("values":{"seen":"да"})"), std::string::npos);
  EXPECT_EQ(page.find("__lumraGmValues"), std::string::npos);
  // Private windows get no userscripts while the setting is off.
  EXPECT_EQ(app().protection.inject_script_private.userscripts.find("__lumraGmBoot("), std::string::npos);

  json open = message("Первый", "openTab");
  open["reqId"] = "t1-abc";
  open["url"] = "https://b.test/";
  // Opened in the background and appended to the list, so back() below is the new tab.
  open["active"] = false;
  const auto tabs_before = app().tabs.list.size();
  post(tab, open);
  ASSERT_EQ(app().tabs.list.size(), tabs_before + 1);
  const std::uint64_t opened = app().tabs.list.back().id;
  const auto& calls = tab_record(tab).scripts;
  ASSERT_FALSE(calls.empty());
  // The text first checks that the receiver exists, then passes a secret derived from the bridge
  // secret and the answer, which repeats the request's reqId. Exact comparison works because the
  // json type sorts object keys, whatever order they are written in here.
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
  // Called directly, past the message handling, so the refusal is the delivery step's own and not
  // a side effect of admission.
  scripts::gm_dispatch(app(), {silent, false}, R"({"type":"value"})");
  EXPECT_EQ(deliveries(silent), 0);

  // A change is told to the other tabs whose runtime spoke up, not to the sender.
  const std::uint64_t listener = open_tab("https://a.test/third");
  // An error report changes no value, yet being admitted is enough to make this tab a receiver.
  json hello = message("Первый", "error");
  hello["message"] = "boom";
  post(listener, hello);
  // The sender already got the answer to its openTab request, so the check compares counts and
  // doesn't expect zero.
  const auto sender_before = deliveries(tab);
  json del = message("Первый", "deleteValue");
  del["key"] = "seen";
  post(tab, del);
  ASSERT_FALSE(tab_record(listener).scripts.empty());
  // A deletion is told as a null value together with "deleted", which keeps it apart from a key
  // that was set to null.
  EXPECT_NE(tab_record(listener).scripts.back().source.find(
                json{{"type", "value"}, {"script", ids["Первый"]}, {"key", "seen"}, {"value", nullptr}, {"deleted", true}}
                    .dump()),
            std::string::npos);
  EXPECT_EQ(deliveries(silent), 0);
  EXPECT_EQ(deliveries(tab), sender_before);

  const auto tabs_open = app().tabs.list.size();
  json close = message("Первый", "closeTab");
  // Allowed because this same page and script opened that tab earlier in the test.
  close["id"] = opened;
  post(tab, close);
  EXPECT_EQ(app().tabs.list.size(), tabs_open - 1);

  // Switched off in the panel (the seeded ones too), the scripts leave the
  // pages made afterwards, the runtime with them.
  for (const auto& [name, id] : ids)
    commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                                {"id", id}, {"enabled", false}}.dump());
  EXPECT_EQ(app().protection.inject_script.userscripts.find("__lumraGmBoot"), std::string::npos);
}

TEST_F(GmBridge, AScriptClosesOnlyTheTabsItOpenedFromThatPage) {
  const std::uint64_t opener = open_tab("https://a.test/page");
  const std::uint64_t neighbour = open_tab("https://a.test/other");
  const std::uint64_t users = open_tab("https://c.test/");
  // Gives back the last tab in the list, which is the opened one only if the request was admitted.
  const auto open_from = [&](std::uint64_t tab, const std::string& name) {
    json open = message(name, "openTab");
    open["url"] = "https://c.test/opened";
    open["active"] = false;
    post(tab, open);
    return app().tabs.list.back().id;
  };
  const std::uint64_t opened = open_from(opener, "Первый");
  const auto alive = [&](std::uint64_t id) {
    return std::ranges::any_of(app().tabs.list, [&](const Tab& t) { return t.id == id; });
  };
  struct Case {
    const char* what;
    std::uint64_t from;
    const char* script;
    // Held as json so that a case can send a number, a string or a negative number unchanged.
    json id;
    // The tab that must still be there after the refusal. For the malformed ids it is the opened
    // tab, the one a loose reading of the string would hit.
    std::uint64_t survivor;
  };
  // The right to close belongs to the page and the script together: changing either one while
  // keeping the correct id is enough for a refusal.
  const std::vector<Case> refused{
      {"a tab the user opened", opener, "Первый", users, users},
      {"its own page", opener, "Первый", opener, opener},
      {"the opened tab, from another page of the site", neighbour, "Первый", opened, opened},
      {"the opened tab, by another script of the page", opener, "Второй", opened, opened},
      {"the id as a string of digits", opener, "Первый", std::to_string(opened), opened},
      {"a negative id", opener, "Первый", -1, opened},
  };
  for (const auto& c : refused) {
    json close = message(c.script, "closeTab");
    close["id"] = c.id;
    post(c.from, close);
    EXPECT_TRUE(alive(c.survivor)) << c.what;
  }
  // The right page, script and id at last. Without this success the refusals above would also pass
  // if closing never worked.
  json close = message("Первый", "closeTab");
  close["id"] = opened;
  post(opener, close);
  EXPECT_FALSE(alive(opened));
  EXPECT_TRUE(alive(users));
}

TEST_F(GmBridge, AScriptInASplitPaneIsAdmittedAndAnsweredInThatPane) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  split(tab, "https://b.test/right");
  const std::uint64_t other = open_tab("https://b.test/second");
  // The pane's page is not the tab's: a pane message is judged by the pane.
  json m = from("Справа", "setValue", "https://b.test/right");
  m["key"] = "k";
  m["value"] = "справа";
  // The tab's main view shows a.test, so a b.test frame reported for it doesn't fit. The next post
  // differs in the pane flag alone and is stored.
  post(tab, m, "https://b.test/right", false);
  EXPECT_TRUE(stored("Справа").empty()) << "said to come from the tab's own page";
  post(tab, m, "https://b.test/right", true);
  EXPECT_EQ(stored("Справа"), (json{{"k", "справа"}}));

  // The answer to an open-tab request goes into the pane, not the main view.
  json open = from("Справа", "openTab", "https://b.test/right");
  open["reqId"] = "r1";
  open["url"] = "https://c.test/";
  open["active"] = false;
  const auto main_before = dispatched(tab_record(tab)).size();
  post(tab, open, "https://b.test/right", true);
  ASSERT_FALSE(dispatched(pane_record(tab)).empty());
  EXPECT_NE(dispatched(pane_record(tab)).back().find(R"("reqId":"r1")"), std::string::npos);
  EXPECT_EQ(dispatched(tab_record(tab)).size(), main_before);

  // A value change in another tab reaches the pane; the change made in the
  // pane reaches the main view of its own tab, which is another page.
  json hello = from("Справа", "error", "https://b.test/second");
  hello["message"] = "x";
  post(other, hello, "https://b.test/second");
  json main_hello = message("Первый", "error");
  main_hello["message"] = "x";
  post(tab, main_hello);
  json change = from("Справа", "setValue", "https://b.test/second");
  change["key"] = "from-other";
  change["value"] = 2;
  post(other, change, "https://b.test/second");
  EXPECT_NE(dispatched(pane_record(tab)).back().find(R"("key":"from-other")"), std::string::npos);
  // Three views are receivers now: the main view, the pane and the second tab. The pane makes the
  // change, so the other two hear of it and its own count stays. The main view is told although
  // this script doesn't run on its page.
  json in_pane = from("Справа", "deleteValue", "https://b.test/right");
  in_pane["key"] = "k";
  const auto pane_before = dispatched(pane_record(tab)).size();
  post(tab, in_pane, "https://b.test/right", true);
  EXPECT_NE(dispatched(tab_record(tab)).back().find(R"("deleted":true)"), std::string::npos);
  EXPECT_NE(dispatched(tab_record(other)).back().find(R"("deleted":true)"), std::string::npos);
  EXPECT_EQ(dispatched(pane_record(tab)).size(), pane_before);
}

TEST_F(GmBridge, MenuCommandsAreKeptPerPageAndShownForTheirOwnScripts) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  // Registers from the tab's main view; the results below depend on the order of these calls.
  const auto reg = [&](const std::string& name, const std::string& id, const std::string& caption) {
    json m = message(name, "menu");
    m["id"] = id;
    m["caption"] = caption;
    post(tab, m);
  };
  reg("Первый", "m1", "Настроить");
  reg("Первый", "m1", "Другая подпись");  // the first caption stays
  reg("Второй", "m1", "Второй: то же id");
  reg("Первый", "", "без id");
  reg("Первый", "m2", "Сбросить");
  using userscripts::GmMenuCommand;
  // A command is identified by its script and id together, so two scripts can both own "m1". The
  // repeated "m1" and the empty id leave no entry, and the rest keep the order in which they came,
  // across scripts.
  EXPECT_EQ(scripts::tab_menu_commands(app(), {tab, false}),
            (std::vector<GmMenuCommand>{{ids["Первый"], "m1", "Настроить"},
                                        {ids["Второй"], "m1", "Второй: то же id"},
                                        {ids["Первый"], "m2", "Сбросить"}}));
  // The view model gives each script of the page only its own commands.
  const auto site = [&] { return state::build_ui_state(app(), app().bridge, {})["userscriptsSite"]["scripts"]; };
  const auto menu_of = [&](const std::string& name) {
    for (const auto& s : site())
      if (s["id"] == ids[name]) return s["menu"];
    // Null means the script isn't listed for the page. The checks for an empty array therefore
    // also show that the script is listed, merely without commands.
    return json();
  };
  EXPECT_EQ(menu_of("Первый"), json::parse(R"([{"id":"m1","label":"Настроить"},{"id":"m2","label":"Сбросить"}])"));
  EXPECT_EQ(menu_of("Второй"), json::parse(R"([{"id":"m1","label":"Второй: то же id"}])"));

  // Removing takes only the script's own command.
  json remove = message("Второй", "menuRemove");
  remove["id"] = "m1";
  post(tab, remove);
  // The first script's "m1" has the same id and stays, with its "m2".
  EXPECT_EQ(scripts::tab_menu_commands(app(), {tab, false}).size(), 2u);
  EXPECT_EQ(menu_of("Второй"), json::array());

  // A switched-off script shows no commands.
  commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                              {"id", ids["Первый"]}, {"enabled", false}}.dump());
  EXPECT_EQ(menu_of("Первый"), json::array());
  commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                              {"id", ids["Первый"]}, {"enabled", true}}.dump());

  // At most 50 a page: the 51st pushes out the oldest.
  for (int i = 3; i <= 51; ++i) reg("Первый", "m" + std::to_string(i), "к" + std::to_string(i));
  const auto list = scripts::tab_menu_commands(app(), {tab, false});
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.front().id, "m2");
  EXPECT_EQ(list.back().id, "m51");

  // A history-API change keeps them (no load); another document drops them.
  handle_app_event(app(), PageLoad{"https://a.test/next", tab, false, false});
  EXPECT_TRUE(scripts::tab_menu_commands(app(), {tab, false}).empty());
}

TEST_F(GmBridge, PickingACommandRunsItInTheActivePageOnlyWhenThatPageHoldsIt) {
  // Opened first, so that the tab made after it is the active one, as the assertion further down
  // confirms.
  const std::uint64_t other = open_tab("https://a.test/other");
  const std::uint64_t tab = open_tab("https://a.test/page");
  const auto reg = [&](std::uint64_t where, const std::string& name, const std::string& id) {
    json m = message(name, "menu");
    m["id"] = id;
    m["caption"] = "Команда " + id;
    post(where, m);
  };
  reg(tab, "Первый", "m1");
  reg(tab, "Второй", "m1");
  reg(other, "Первый", "m7");
  commands::handle_chrome_command(app(), json{{"cmd", "userscriptsCatalog"}, {"act", "toggle"},
                                              {"id", ids["Второй"]}, {"enabled", false}}.dump());
  ASSERT_EQ(&app().tabs.list[app().tabs.active], &tab_of(tab));
  const auto pick = [&](const std::string& name, const std::string& id) {
    // The panel is opened before each pick so that the test can see whether the pick closed it: a
    // command that runs closes it, an ignored one doesn't.
    app().ui.open_panel = "extensions";
    commands::handle_chrome_command(app(), json{{"cmd", "userscriptMenu"}, {"script", ids[name]}, {"id", id}}.dump());
  };
  struct Case {
    const char* what;
    const char* script;
    const char* id;
  };
  // Each of these names a real script, and the first two a command that was really registered. The
  // script being enabled and the active page holding the command are both required.
  const std::vector<Case> ignored{
      {"a command of a switched-off script", "Второй", "m1"},
      {"a command another tab holds", "Первый", "m7"},
      {"a command nobody registered", "Первый", "m9"},
  };
  const auto before = dispatched(tab_record(tab)).size();
  for (const auto& c : ignored) {
    pick(c.script, c.id);
    EXPECT_EQ(dispatched(tab_record(tab)).size(), before) << c.what;
    EXPECT_EQ(app().ui.open_panel, std::optional<std::string>("extensions")) << c.what;
    // Being ignored must not look like a command the handler doesn't know, so the status for that
    // is ruled out.
    EXPECT_NE(app().status, commands::not_built_status("userscriptMenu")) << c.what;
  }
  pick("Первый", "m1");
  ASSERT_EQ(dispatched(tab_record(tab)).size(), before + 1);
  EXPECT_NE(dispatched(tab_record(tab)).back().find(
                json{{"type", "menuCommand"}, {"script", ids["Первый"]}, {"id", "m1"}}.dump()),
            std::string::npos);
  EXPECT_FALSE(app().ui.open_panel.has_value());
  EXPECT_TRUE(dispatched(tab_record(other)).empty());

  // In a split the selected pane's commands are the ones shown and run.
  split(tab, "https://b.test/r");
  // Set directly, as opening the split isn't relied on to select the pane. From here the active
  // page is the pane's, both for the list shown and for the command run.
  app().tabs.pane_focused = true;
  json m = from("Справа", "menu", "https://b.test/r");
  m["id"] = "m1";
  m["caption"] = "Справа";
  post(tab, m, "https://b.test/r", true);
  const auto site = state::build_ui_state(app(), app().bridge, {})["userscriptsSite"];
  EXPECT_EQ(site["url"], "https://b.test/r") << site.dump();
  // The pane's scripts, with the pane's commands (the seeded ones run everywhere and offer none).
  for (const auto& s : site["scripts"])
    EXPECT_EQ(s["menu"], s["id"] == ids["Справа"] ? json::parse(R"([{"id":"m1","label":"Справа"}])") : json::array())
        << s.dump();
  EXPECT_TRUE(std::ranges::any_of(site["scripts"], [&](const json& s) { return s["id"] == ids["Справа"]; }));
  EXPECT_FALSE(std::ranges::any_of(site["scripts"], [&](const json& s) { return s["id"] == ids["Первый"]; }));
  const auto main_before = dispatched(tab_record(tab)).size();
  pick("Справа", "m1");
  EXPECT_NE(dispatched(pane_record(tab)).back().find(R"("type":"menuCommand")"), std::string::npos);
  // The main view holds "m1" of another script and gets nothing, so the pick went by the selected
  // pane.
  EXPECT_EQ(dispatched(tab_record(tab)).size(), main_before);
}

TEST_F(GmBridge, EveryLivePagesNextDocumentStartsWithTheLatestValues) {
  const std::uint64_t sender = open_tab("https://a.test/page");
  const std::uint64_t other = open_tab("https://c.test/elsewhere");
  split(other, "https://b.test/right");
  // Joins the scripts a view is set up to run at the start of a document. These are its options,
  // unlike the record's other script list, which holds the calls sent to a running page.
  const auto page_world = [](const platform::fake::ViewRecord& r) {
    std::string out;
    for (const auto& s : r.options.scripts)
      if (s.world == platform::ScriptWorld::page) out += s.source;
    return out;
  };
  for (int n = 1; n <= 3; ++n) {
    json m = message("Первый", "setValue");
    m["key"] = "n";
    m["value"] = n;
    post(sender, m);
  }
  // Pages made before the changes, the sender's own included, boot their
  // next document with the last value, not with what they were made with.
  for (auto* record : {&tab_record(sender), &tab_record(other), &pane_record(other)}) {
    const std::string scripts = page_world(*record);
    EXPECT_NE(scripts.find(R"("values":{"n":3})"), std::string::npos);
    // The old value must be gone as well. If start scripts were added instead of replaced, the new
    // value would be found next to the stale one.
    EXPECT_EQ(scripts.find(R"("values":{"n":2})"), std::string::npos);
  }
  json del = message("Первый", "deleteValue");
  del["key"] = "n";
  post(sender, del);
  EXPECT_EQ(page_world(tab_record(other)).find(R"("n":)"), std::string::npos);
  // A refused write changes nothing anywhere.
  const std::string before = page_world(tab_record(other));
  json forged = message("Первый", "setValue");
  forged["key"] = "n";
  forged["value"] = 9;
  // The frame matches the tab's real page, but the message claims a.test and the script doesn't
  // run on c.test, so it is refused.
  post(other, forged, "https://c.test/elsewhere");
  EXPECT_EQ(page_world(tab_record(other)), before);
}

TEST_F(GmBridge, ErrorReportsLandInTheScriptsLog) {
  const std::uint64_t tab = open_tab("https://a.test/page");
  json with = message("Первый", "error");
  with["message"] = "TypeError: x is undefined";
  post(tab, with);
  // A report without a message is still logged, under the text "script error", while the one sent
  // from another site's frame leaves no row.
  post(tab, message("Первый", "error"));
  json forged = message("Первый", "error");
  forged["message"] = "from another site";
  post(tab, forged, "https://b.test/");
  EXPECT_EQ(errors("Первый"), (std::vector<std::string>{"TypeError: x is undefined", "script error"}));
  EXPECT_TRUE(errors("Второй").empty());
}

}  // namespace
}  // namespace lumra::app

namespace lumra::app {
namespace {

// The bridge reads the page runtime's own case table (page_match_cases.json,
// also read by the runtime's node suite and url_match_test): on every web
// page where the runtime runs a script, the bridge takes that script's
// value writes, and on no other.
class GmBridgeTable : public test::AppFixture {
 protected:
  // The address to open, the name of the script made for it, and whether that script's write
  // should be taken.
  struct Row {
    std::string href;
    std::string name;
    bool runs = false;
  };

  // If the table can't be read, the text is empty and parsing throws, so the test fails instead of
  // passing with no rows.
  static nlohmann::json cases() {
    std::ifstream in(std::filesystem::path(LUMRA_TESTS_DIR) / "userscripts" / "page_match_cases.json");
    return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  static std::string lines(const nlohmann::json& m, const char* member, const char* key,
                           std::vector<std::string> fallback = {}) {
    std::string out;
    for (const auto& p : m.contains(member) ? m[member].get<std::vector<std::string>>() : fallback)
      out += "// @" + std::string(key) + " " + p + "\n";
    return out;
  }
};

TEST_F(GmBridgeTable, TheBridgeTakesAScriptsWritesExactlyWhereThePageRunsIt) {
  const std::string profile = "gm-table";
  const auto folder = storage::profile_dir(profile) / "userscripts";
  std::filesystem::create_directories(folder);
  std::vector<Row> rows;
  // A table row holds the address, the script's metadata, the expected result and, in some rows, a
  // fourth entry that may be "toolkit".
  for (const auto& c : cases()) {
    const std::string href = c[0].get<std::string>();
    // The bridge speaks for web pages only; a file page's scripts keep to the page.
    if (!href.starts_with("http://") && !href.starts_with("https://")) continue;
    if (c[1].value("legacy", false)) continue;
    // The fake backend registers no toolkit matcher: a look-around or a
    // back-reference is refused here as before, so those rows turn over.
    const bool toolkit = c.size() > 3 && c[3] == "toolkit";
    // The comparison flips the expectation for toolkit rows: a table value of true becomes false
    // and false becomes true, while other rows keep theirs. Counting the rows kept so far gives
    // each script its own name and file.
    Row row{href, "Случай " + std::to_string(rows.size()), c[2].get<bool>() != toolkit};
    const nlohmann::json& m = c[1];
    testing::write_file(folder / ("case-" + std::to_string(rows.size()) + ".user.js"),
                        "// ==UserScript==\n// @name " + row.name + "\n// @namespace table\n" +
                            lines(m, "matches", "match", {"*://*/*"}) + lines(m, "includes", "include") +
                            lines(m, "excludes", "exclude") + lines(m, "excludeMatches", "exclude-match") +
                            "// @grant GM_setValue\n// ==/UserScript==\n");
    rows.push_back(std::move(row));
  }
  // Rows are skipped above, so this guards against a table that filters down to almost nothing and
  // passes without testing much.
  ASSERT_GT(rows.size(), 20u);
  test::AppOptions options;
  options.profile_id = profile;
  make_app(std::move(options));
  std::map<std::string, std::string> ids;
  for (const auto& s : *app().userscripts->snapshot()) ids[s.name] = s.id;
  // A script that failed to load would store nothing and so satisfy the rows that expect a
  // refusal. Checking that all are loaded rules that out.
  for (const Row& row : rows) ASSERT_TRUE(ids.contains(row.name)) << row.name;

  // All the scripts are installed at once, but values are kept per script and each row sends as
  // its own, so the shared key "k" can't carry a result from one row to another.
  for (const Row& row : rows) {
    const std::uint64_t tab = open_tab(row.href);
    const std::string& id = ids[row.name];
    const json m{{"tw", "gm"},
                 {"script", id},
                 {"token", userscripts::script_token(app().protection.bridge_secret, id)},
                 {"origin", base::url_origin(row.href).value_or("null")},
                 {"href", row.href},
                 {"op", "setValue"},
                 {"key", "k"},
                 {"value", 1}};
    chrome::page_ipc_dispatch(app(), tab, false, m.dump(), row.href);
    EXPECT_EQ(userscripts::load_gm_values(folder, id).contains("k"), row.runs) << row.href << " " << row.name;
  }
}

}  // namespace
}  // namespace lumra::app
