/*
 * Tests installing a userscript from a direct address: the download and its checks, the file name,
 * and the pending install that ends up in the store. A local server answers from the bodies map
 * and gives 404 for any other path. The store tests need no download: they hand the text to
 * prepare_address_install, which fills a PendingInstall, and pass that same record on to
 * install_from_page.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>
#include <thread>

#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_address.hpp"

namespace lumra::userscripts {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// The extra text lands inside the header block, so it must be whole comment lines ending in a
// newline. Name and namespace stay the same between calls with one name, which lets an altered
// text pass as an update.
std::string script(const std::string& name, const std::string& extra = "", const std::string& body = "run();\n") {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace ns\n// @match https://a.test/*\n" + extra +
         "// ==/UserScript==\n" + body;
}

// A script whose whole text is exactly `size` bytes.
std::string script_of_size(std::size_t size) {
  std::string s = script("Big");
  s += "//";
  // One byte is kept back for the closing newline. The size must exceed the header built so far,
  // or the unsigned subtraction wraps around.
  s += std::string(size - s.size() - 1, 'x');
  s += "\n";
  return s;
}

class AddressInstall : public ::testing::Test {
 protected:
  // Binding comes before the thread starts, so the port is known once SetUp returns. The handler
  // looks into bodies on the server's thread; tests fill the map before they fetch.
  void SetUp() override {
    server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      auto it = bodies.find(req.path);
      if (it == bodies.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/javascript");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = lumra::testing::serve_in_background(server);
  }
  void TearDown() override {
    // The thread runs until the server stops, so joining first would wait for ever.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::map<std::string, std::string> bodies;
  TempDir tmp;
};

TEST_F(AddressInstall, DownloadChecksSizeEncodingAndMarkers) {
  // The limit is 8 * 1024 * 1024 = 8,388,608 bytes: exactly that much passes, one byte more is
  // refused.
  bodies["/exact.user.js"] = script_of_size(8'388'608);
  bodies["/over.user.js"] = script_of_size(8'388'609);
  bodies["/open.user.js"] = "// ==UserScript==\n// @name X\n";
  // A lone 0xE9 byte followed by a newline is no valid UTF-8 sequence.
  bodies["/latin1.user.js"] = script("Caf\xe9");
  bodies["/ok.user.js"] = script("Fine");
  EXPECT_EQ(fetch_userscript(url("/exact.user.js"))->size(), 8'388'608u);
  EXPECT_EQ(fetch_userscript(url("/over.user.js")).error(), "Скрипт слишком большой (больше 8 МБ).");
  EXPECT_EQ(fetch_userscript(url("/open.user.js")).error(),
            "По этой ссылке нет userscript: не найден блок ==UserScript==.");
  EXPECT_EQ(fetch_userscript(url("/latin1.user.js")).error(), "Ответ не в кодировке UTF-8.");
  EXPECT_EQ(fetch_userscript(url("/missing.user.js")).error(), "Сервер ответил кодом 404.");
  EXPECT_EQ(fetch_userscript("ftp://x/a.user.js").error(), "Ссылка на скрипт должна начинаться с http:// или https://.");
  EXPECT_EQ(fetch_userscript(url("/ok.user.js")), bodies["/ok.user.js"]);
}

// Each case pairs a script name and an address with the expected file. Runs of other characters
// become one hyphen and are dropped at the ends; Latin letters turn small while Cyrillic ones keep
// their case. An empty name falls back to the last part of the address, query included. A stem of
// 70 letters is cut to 60, and one with nothing left becomes "script".
TEST(AddressFileName, StemRules) {
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"My Great Script!", ""}, "my-great-script.user.js"},
      {{"  --Привет, Мир--  ", ""}, "Привет-Мир.user.js"},
      {{"", "https://x.test/dir/Tool.user.js?v=2"}, "tool-user-js-v-2.user.js"},
      {{"!!!", ""}, "script.user.js"},
      {{std::string(70, 'a'), ""}, std::string(60, 'a') + ".user.js"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(install_file_name(in.first, in.second), out) << in.first;
}

TEST_F(AddressInstall, NewInstallGetsAFreeNameAndItsHostAsSource) {
  ScriptStore store(dir(), [] { return std::uint64_t{42}; });
  std::filesystem::create_directories(dir());
  // The store did not put this file there, yet its name counts as taken, hence "fine-2" below.
  write_file(dir() / "fine.user.js", "not a script");
  PendingInstall r;
  r.url = "https://scripts.test/fine.user.js";
  ASSERT_TRUE(prepare_address_install(r, script("Fine"), store, 7));
  EXPECT_EQ(r.meta->file, "fine-2.user.js");
  EXPECT_EQ(r.meta->source, "url:scripts.test");
  EXPECT_EQ(r.meta->update_url, r.url);
  EXPECT_FALSE(r.existing);
  EXPECT_EQ(r.phase, InstallPhase::ready);
  auto installed = install_from_page(r, false, store);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(dir() / "fine-2.user.js"), script("Fine"));
  EXPECT_TRUE(store.find(r.meta->id));

  PendingInstall legacy;
  legacy.url = "https://scripts.test/x.user.js";
  ASSERT_TRUE(prepare_address_install(legacy, "// ==UserScript==\n// ==/UserScript==\nrun();\n", store, 7));
  EXPECT_EQ(legacy.meta->file, "script-user.user.js");
  EXPECT_TRUE(legacy.meta->legacy);
}

TEST_F(AddressInstall, UpdateKeepsFileAndStateAndAsksForNewRights) {
  ScriptStore store(dir(), [] { return std::uint64_t{42}; });
  // The installed copy differs from what a new install would give in file name, source and enabled
  // state, so the checks below show which values survive.
  auto first = store.install_script_code(script("Tool"), "kept-name.user.js", "greasyfork:12", "", true);
  ASSERT_TRUE(first);
  ASSERT_TRUE(store.set_script_enabled(first->id, false));
  PendingInstall r;
  r.url = "https://other.test/tool.user.js";
  // The second @match is the added right that makes consent necessary.
  const std::string update = script("Tool", "// @match https://b.test/*\n", "run(2);\n");
  ASSERT_TRUE(prepare_address_install(r, update, store, 7));
  ASSERT_TRUE(r.existing);
  EXPECT_EQ(r.meta->file, "kept-name.user.js");
  EXPECT_FALSE(r.meta->enabled);
  EXPECT_EQ(r.meta->source, "greasyfork:12");
  EXPECT_EQ(r.old_code, script("Tool"));
  // Without consent the file on disk stays as it was, and the same record can be tried again with
  // consent.
  EXPECT_EQ(install_from_page(r, false, store).error(), "Новая версия запрашивает дополнительные права. Подтверди их.");
  EXPECT_EQ(read_file(dir() / "kept-name.user.js"), script("Tool"));
  ASSERT_TRUE(install_from_page(r, true, store));
  EXPECT_EQ(read_file(dir() / "kept-name.user.js"), update);
  EXPECT_FALSE(store.find(first->id)->enabled);

  // A record that never went through preparation is refused even with consent given.
  PendingInstall empty;
  EXPECT_EQ(install_from_page(empty, true, store).error(), "Скрипт ещё не скачан.");
}

}  // namespace
}  // namespace lumra::userscripts
