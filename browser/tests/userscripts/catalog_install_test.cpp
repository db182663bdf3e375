/*
 * Tests installing a script from the catalog by its number. prepare_catalog_install downloads the
 * code and describes it for the user, and save_catalog_script then writes and installs what was
 * prepared. The fixture's catalog points at a local server that answers from the codes map, so a
 * test decides what the code host returns by setting an entry before the call. The prepared result
 * carries the code, file name and address from the first step to the second.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <map>
#include <string>
#include <thread>

#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_install.hpp"

namespace lumra::userscripts {
namespace {

using testing::TempDir;
using testing::read_file;

// The header names no author, so the prompt has to take one from the catalog entry. The extra text
// must be whole header lines.
std::string script(const std::string& name, const std::string& extra = "") {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace cat\n// @version 3\n// @match https://a.test/*\n" +
         extra + "// ==/UserScript==\nrun();\n";
}

// A catalog whose code host is a local stand-in.
class CatalogInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The number captured from the path is the key into codes; an entry a test has not set answers
    // 404.
    server.Get(R"(/scripts/(\d+)/script.user.js)", [this](const httplib::Request& req, httplib::Response& res) {
      auto it = codes.find(req.matches[1]);
      if (it == codes.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/javascript");
    });
    // The port becomes part of each code address, so binding has to come before the entries are
    // added.
    port = server.bind_to_any_port("127.0.0.1");
    thread = lumra::testing::serve_in_background(server);
    const std::string host = "http://127.0.0.1:" + std::to_string(port);
    auto add = [&](std::uint64_t id, std::string name, std::string code_url) {
      CatalogScript s;
      s.id = id;
      s.name = std::move(name);
      s.author = "Каталожный автор";
      s.code_url = std::move(code_url);
      s.url = "https://site.test/en/scripts/" + std::to_string(id);
      doc.scripts.push_back(std::move(s));
    };
    // Tests reach this entry as doc.scripts[0], so 42 must stay first. Number 44 has an empty code
    // address on purpose.
    add(42, "Hello, World!", host + "/scripts/42/script.user.js");
    add(43, "Big", host + "/scripts/43/script.user.js");
    add(44, "No code", "");
    add(45, "Not a script", host + "/scripts/45/script.user.js");
    catalog.emplace(tmp.path() / "cache", doc, [] { return std::uint64_t{1}; });
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::map<std::string, std::string> codes;
  CatalogDocument doc;
  // Members are destroyed in reverse order, so doc, declared above, outlives the catalog built
  // from it.
  std::optional<LiveCatalog> catalog;
  TempDir tmp;
  // The local server speaks plain HTTP, which fetch_catalog refuses, so the variant that takes any
  // scheme is used.
  CatalogFetch fetch = fetch_catalog_any_scheme;
};

TEST_F(CatalogInstall, PrepareDescribesTheScriptForTheUser) {
  codes["42"] = script("Hello", "// @grant GM_setValue\n// @connect api.test\n");
  ScriptStore store(dir());
  auto prepared = prepare_catalog_install(*catalog, 42, fetch, store);
  ASSERT_TRUE(prepared) << prepared.error();
  // The file name comes from the catalog number and catalog name: 42 and "Hello, World!" give
  // "42-hello-world". The prompt below shows "Hello" from the script's own header instead.
  EXPECT_EQ(prepared->file, "42-hello-world.user.js");
  EXPECT_EQ(prepared->catalog_id, 42u);
  const auto& p = prepared->prompt;
  EXPECT_EQ(p["name"], "Hello");
  EXPECT_EQ(p["author"], "Каталожный автор");  // the header names none
  EXPECT_EQ(p["size"], codes["42"].size());
  EXPECT_EQ(p["reinstall"], false);
  EXPECT_EQ(p["permissions"]["grants"], nlohmann::json({"GM_setValue"}));
  EXPECT_EQ(p["permissions"]["connects"], nlohmann::json({"api.test"}));
  EXPECT_EQ(p["codeUrl"], doc.scripts[0].code_url);
  EXPECT_FALSE(std::filesystem::exists(dir() / prepared->file));  // nothing installed yet

  // Installing the prepared code under the same number is what turns the next preparation into a
  // reinstall.
  ASSERT_TRUE(store.install_catalog_code(42, prepared->code, prepared->file, prepared->meta.update_url));
  auto again = prepare_catalog_install(*catalog, 42, fetch, store);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->prompt["reinstall"], true);
}

TEST_F(CatalogInstall, RefusalsAndLimits) {
  ScriptStore store(dir());
  // The filler alone is 8,388,608 bytes, so together with the header the body goes past the limit.
  codes["43"] = script("Big") + "//" + std::string(8'388'608, 'x');
  // This page arrives with status 200, so only the look at its content can refuse it.
  codes["45"] = "<html>not found</html>";
  // Number 7 is not among the fixture's entries, so this fails on the lookup, before any code
  // address is known.
  EXPECT_EQ(prepare_catalog_install(*catalog, 7, fetch, store).error(), "Скрипт не найден в каталоге.");
  EXPECT_EQ(prepare_catalog_install(*catalog, 44, fetch, store).error(), "У скрипта нет прямой ссылки на код.");
  EXPECT_EQ(prepare_catalog_install(*catalog, 45, fetch, store).error(),
            "Greasy Fork вернул не userscript: нет блока ==UserScript==.");
  // Cut at the limit, the code would install broken: refused instead.
  auto big = prepare_catalog_install(*catalog, 43, fetch, store);
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().starts_with("Не удалось скачать код: ")) << big.error();
  // The same script installed from a file owns its id.
  codes["42"] = script("Hello");
  // Name and namespace match the catalog's script, but the source is "file", so preparing number
  // 42 must not take that copy over.
  ASSERT_TRUE(store.install_script_code(script("Hello"), "hello.user.js", "file", "", true));
  EXPECT_EQ(prepare_catalog_install(*catalog, 42, fetch, store).error(),
            "Скрипт с таким же внутренним ID уже установлен из другого источника. Удалите старую версию вручную.");
}

// What is saved and installed is the code the user saw: a code host that
// answers differently the second time changes nothing.
TEST_F(CatalogInstall, SavingInstallsExactlyThePreparedCode) {
  ScriptStore store(dir());
  codes["42"] = script("Hello");
  auto prepared = prepare_catalog_install(*catalog, 42, fetch, store);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(prepared->code_url, doc.scripts[0].code_url);
  // From here on the host would serve a longer text. The file and the store must both still hold
  // the earlier one.
  codes["42"] = script("Hello") + "stealAll();\n";
  auto saved = save_catalog_script(42, prepared->code, prepared->file, prepared->code_url, tmp.path() / "dl", store);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->name, "Hello");
  // The download folder gets a copy of its own, apart from the one the store keeps.
  EXPECT_EQ(read_file(tmp.path() / "dl" / "42-hello-world.user.js"), script("Hello"));
  auto installed = store.find(prepared->meta.id);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->code, script("Hello"));
  // The source is built from the catalog number, while the update address is the entry's code
  // address.
  EXPECT_EQ(installed->source, "greasyfork:42");
  EXPECT_EQ(installed->update_url, doc.scripts[0].code_url);

  // A plain file stands where the download folder should be, so the folder cannot be made and
  // saving fails. Only the fixed start of the message is compared.
  testing::write_file(tmp.path() / "file-in-the-way", "x");
  auto unsaved = save_catalog_script(42, prepared->code, prepared->file, prepared->code_url,
                                     tmp.path() / "file-in-the-way", store);
  ASSERT_FALSE(unsaved);
  EXPECT_TRUE(unsaved.error().starts_with("Не удалось сохранить файл: ")) << unsaved.error();
}

}  // namespace
}  // namespace lumra::userscripts
