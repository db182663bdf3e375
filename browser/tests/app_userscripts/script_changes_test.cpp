// A userscript change reaches the pages that are open, not only the ones made
// afterwards, and a script's @require is fetched when it is installed (from a
// local HTTPS server under a made-up name), not at the next start: on the
// fake backend with a real profile folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "base/http_client.hpp"
#include "storage/profile_paths.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certs.hpp"
#include "userscripts/meta.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace ::lumra::testing::certs;

constexpr const char* kHost = "deps.lumra.test";

class ScriptChanges : public test::AppFixture {
 protected:
  void SetUp() override {
    test::AppFixture::SetUp();
    write_tls_files(tls.path(), kHost);
    server = std::make_unique<httplib::SSLServer>((tls.path() / "server.pem").c_str(),
                                                  (tls.path() / "server-key.pem").c_str());
    server->Get("/lib.js", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      // Held until the test has looked at the waiting script.
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (!release.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
      res.set_content("window.fromLib = 'библиотека';", "text/javascript");
    });
    server->Get("/lib2.js", [this](const httplib::Request&, httplib::Response& res) {
      ++hits2;
      res.set_content("window.fromLib2 = 'вторая';", "text/javascript");
    });
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();
    base::set_http_test_overrides(
        {tls.path() / "ca.pem", {std::string(kHost) + ":" + std::to_string(port) + ":127.0.0.1"}});
  }
  void TearDown() override {
    release = true;
    base::clear_http_test_overrides();
    server->stop();
    thread.join();
  }

  // A profile of its own per test (an id has at most 60 characters).
  std::string profile() const {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return "changes-" + std::to_string(std::hash<std::string>{}(name) % 1'000'000'007);
  }
  std::filesystem::path folder() const { return storage::profile_dir(profile()) / "userscripts"; }
  void start() {
    std::filesystem::create_directories(folder());
    test::AppOptions options;
    options.profile_id = profile();
    make_app(std::move(options));
  }
  std::string lib_url(const std::string& name = "lib") const {
    return "https://" + std::string(kHost) + ":" + std::to_string(port) + "/" + name + ".js";
  }

  // Installs `code` through the install page of `tab`, as the page's button
  // does (with the box that accepts an update's new rights ticked).
  void install(std::uint64_t tab, const std::string& code) {
    const std::string url = "http://127.0.0.1:9/x/tool.user.js";
    scripts::open_install_page(app(), tab, url);
    std::string token;
    for (const auto& [t, r] : app().scripts.pending_installs)
      if (r.tab == tab && r.url == url) token = t;
    ASSERT_FALSE(token.empty());
    ScriptFetched fetched{token, tab, 0, code};
    scripts::apply_script_fetched(app(), fetched);
    scripts::install_page_ipc(app(), tab,
                              {{"tw", "userscriptPage"}, {"token", token}, {"action", "install"}, {"grow", true}});
    ASSERT_EQ(app().scripts.pending_installs.at(token).phase, userscripts::InstallPhase::installed);
  }
  // Hands the loop the events the workers posted until `done` holds.
  bool run_events_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      auto events = posted();
      if (events.empty()) std::this_thread::sleep_for(10ms);
      for (auto& e : events) handle_app_event(app(), std::move(e));
    }
    return true;
  }
  std::size_t document_script_sets(std::uint64_t tab) {
    const auto& calls = tab_record(tab).calls;
    return static_cast<std::size_t>(std::ranges::count_if(calls, [](const std::string& c) {
      return c.starts_with("document scripts ");
    }));
  }
  // The installed list as the panel got it last: the row of `name`.
  json row(const std::string& name) {
    scripts::installed_scripts_json(app());
    const std::string prefix = "window.usInstalled && window.usInstalled(";
    const auto& calls = ui_record().calls;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      const auto at = it->find(prefix);
      if (at == std::string::npos) continue;
      const std::string body = it->substr(at + prefix.size());
      const json doc = json::parse(body.substr(0, body.rfind(')')));
      for (const auto& item : doc["items"])
        if (item["name"] == name) return item;
    }
    return json();
  }
  // Whether a row says its script waits for a @require.
  static bool waits(const json& row) {
    return std::ranges::any_of(row["warnings"], [](const json& w) {
      const std::string text = w.get<std::string>();
      return text.starts_with("Загружается @require ") || text.starts_with("Не загружен @require ");
    });
  }
  void send(const json& message) { commands::handle_chrome_command(app(), message.dump()); }

  testing::TempDir tls;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::atomic<int> hits{0};
  std::atomic<int> hits2{0};
  std::atomic<bool> release{false};
};

std::string script(const std::string& name, const std::string& extra) {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace test\n// @match https://a.test/*\n" + extra +
         "// ==/UserScript==\ndocument.title = 'ran';\n";
}

TEST_F(ScriptChanges, InstallSwitchAndRemoveRenewEveryOpenPagesScripts) {
  start();
  const auto tab = open_tab("https://a.test/page");
  const auto other = open_tab("https://b.test/");
  const std::size_t before = document_script_sets(other);
  install(tab, script("Метчик", ""));
  const std::string id = userscripts::parse_userscript_meta(script("Метчик", ""), "x.user.js", true).id;
  // The tab that did not install it gets the new scripts for its next load too.
  EXPECT_GT(document_script_sets(other), before);
  EXPECT_NE(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);

  const std::size_t installed = document_script_sets(other);
  send({{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", id}, {"enabled", false}});
  EXPECT_EQ(app().status, "Скрипт выключен.");
  EXPECT_GT(document_script_sets(other), installed);
  EXPECT_EQ(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);

  const std::size_t off = document_script_sets(other);
  send({{"cmd", "userscriptsCatalog"}, {"act", "toggle"}, {"id", id}, {"enabled", true}});
  EXPECT_GT(document_script_sets(other), off);
  EXPECT_NE(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);

  const std::size_t on = document_script_sets(other);
  send({{"cmd", "userscriptsCatalog"}, {"act", "remove"}, {"id", id}});
  EXPECT_EQ(app().status, "Скрипт удалён.");
  EXPECT_GT(document_script_sets(other), on);
  EXPECT_EQ(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);
}

TEST_F(ScriptChanges, ARequireIsFetchedAtInstallAndTheRowSaysWhyTheScriptWaits) {
  start();
  const auto tab = open_tab("https://a.test/page");
  install(tab, script("С библиотекой", "// @require " + lib_url() + "\n"));
  // Not in the pages until its require is there; the row says why.
  EXPECT_EQ(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);
  const json waiting = row("С библиотекой");
  ASSERT_TRUE(waiting.is_object());
  ASSERT_FALSE(waiting["warnings"].empty());
  EXPECT_EQ(waiting["warnings"][0], "Загружается @require " + lib_url() + ": скрипт запустится, когда файл придёт.");

  const std::size_t sets = document_script_sets(tab);
  release = true;
  ASSERT_TRUE(run_events_until([&] { return app().scripts.deps_fetching.empty(); }));
  EXPECT_EQ(hits.load(), 1);
  EXPECT_NE(app().protection.inject_script.userscripts.find("window.fromLib = 'библиотека';"), std::string::npos);
  EXPECT_NE(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);
  EXPECT_GT(document_script_sets(tab), sets);  // the open tab's next load runs it
  // Held in a local: a loop over a member of the returned temporary would
  // walk a destroyed value.
  const json arrived = row("С библиотекой");
  ASSERT_TRUE(arrived.is_object());
  EXPECT_FALSE(waits(arrived)) << arrived.dump();
}

// An update that names a new @require while the first one is still on its
// way: the new one is fetched when that pass ends, not at the next start.
TEST_F(ScriptChanges, ARequireAddedWhileAnotherIsFetchedArrivesToo) {
  start();
  const auto tab = open_tab("https://a.test/page");
  install(tab, script("Две библиотеки", "// @version 1\n// @require " + lib_url() + "\n"));
  ASSERT_TRUE(app().scripts.deps_fetching.size() == 1);
  install(tab, script("Две библиотеки", "// @version 2\n// @require " + lib_url() + "\n// @require " +
                                             lib_url("lib2") + "\n"));
  EXPECT_EQ(row("Две библиотеки")["warnings"][0],
            "Загружается @require " + lib_url() + ": скрипт запустится, когда файл придёт.");
  release = true;
  ASSERT_TRUE(run_events_until([&] { return app().scripts.deps_fetching.empty(); }));
  const auto& page = app().protection.inject_script.userscripts;
  const json arrived = row("Две библиотеки");
  ASSERT_TRUE(arrived.is_object());
  EXPECT_FALSE(waits(arrived)) << arrived.dump();
  EXPECT_EQ(hits.load(), 1);
  EXPECT_EQ(hits2.load(), 1);
  EXPECT_NE(page.find("window.fromLib = 'библиотека';"), std::string::npos);
  EXPECT_NE(page.find("document.title = 'ran'"), std::string::npos);
}

TEST_F(ScriptChanges, ARequireThatCannotBeFetchedLeavesTheScriptOutAndTheRowSaysSo) {
  start();
  const auto tab = open_tab("https://a.test/page");
  const std::string missing = "https://" + std::string(kHost) + ":" + std::to_string(port) + "/missing.js";
  install(tab, script("Без библиотеки", "// @require " + missing + "\n"));
  ASSERT_TRUE(run_events_until([&] { return app().scripts.deps_fetching.empty(); }));
  EXPECT_EQ(app().protection.inject_script.userscripts.find("document.title = 'ran'"), std::string::npos);
  const json failed = row("Без библиотеки");
  ASSERT_FALSE(failed["warnings"].empty());
  EXPECT_EQ(failed["warnings"][0],
            "Не загружен @require " + missing + ": скрипт не запускается, причина в журнале ошибок скрипта.");
}

}  // namespace
}  // namespace lumra::app
