// The dependency cache on real files, and the fetch against a local HTTPS
// server under a made-up name with a certificate authority made on the spot.
#include "support/test_certs.hpp"
#include "userscripts/deps.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/http_client.hpp"
#include "base/sqlite.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_address.hpp"
#include "userscripts/db.hpp"

namespace lumra::userscripts {
namespace {

using testing::TempDir;

using namespace ::lumra::testing::certs;

constexpr const char* kHost = "deps.lumra.test";

// Gives each test its own HTTPS server, an empty data folder and maps that decide what the server
// answers. A test fills the maps first, then fetches through url() and looks at the hits, the
// cache and the error log.
class DepServer : public ::testing::Test {
 protected:
  DepServer() {
    // The key and certificate files must exist before SSLServer is built, because its constructor
    // loads them.
    write_tls_files(tls.path(), kHost);
    server = std::make_unique<httplib::SSLServer>((tls.path() / "server.pem").c_str(),
                                                  (tls.path() / "server-key.pem").c_str());
    server->Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      agent = req.get_header_value("User-Agent");
      has_cookie = req.has_header("Cookie");
      // Counted before an answer is chosen, so redirected and missing paths count as well. A
      // redirect wins over an answer for the same path, and a path in neither map gets a 404.
      ++hits[req.path];
      if (auto to = redirects.find(req.path); to != redirects.end()) return res.set_redirect(to->second);
      auto it = answers.find(req.path);
      if (it == answers.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/javascript");
    });
    // Binding is separate from listening so that the port number is known before the thread starts
    // and before the override below is written.
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();
    base::set_http_test_overrides(
        {tls.path() / "ca.pem", {std::string(kHost) + ":" + std::to_string(port) + ":127.0.0.1"}});
  }
  ~DepServer() override {
    base::clear_http_test_overrides();
    // stop() makes listen_after_bind return, which lets the join finish. A std::thread destroyed
    // while still joinable would end the whole process.
    server->stop();
    thread.join();
  }
  std::string url(const std::string& path) const {
    return "https://" + std::string(kHost) + ":" + std::to_string(port) + path;
  }
  std::filesystem::path dir() const { return data.path() / "userscripts"; }
  // Messages logged for one script, oldest first. A failed step ends the loop just like the last
  // row does, through value_or(false).
  std::vector<std::string> errors(const std::string& id) {
    std::vector<std::string> out;
    auto db = open_userscripts_db(dir());
    auto st = db->prepare("SELECT message FROM errors WHERE script_id=?1 ORDER BY rowid");
    (void)st->bind_all(id);
    while (st->step().value_or(false)) out.push_back(st->column_text(0));
    return out;
  }

  TempDir tls;
  TempDir data;
  std::unique_ptr<httplib::SSLServer> server;
  std::map<std::string, std::string> answers;
  std::map<std::string, std::string> redirects;
  // Requests per path, as seen by the server. The tests use it to tell a download from a cache
  // hit.
  std::map<std::string, int> hits;
  std::string agent;
  bool has_cookie = false;
  int port = 0;
  std::thread thread;
};

TEST_F(DepServer, FetchesOverHttpsWithItsOwnAgentAndRefusesTheRest) {
  answers["/lib.js"] = "var lib = 1;";
  EXPECT_EQ(fetch_dep_https(url("/lib.js")).value(), "var lib = 1;");
  EXPECT_EQ(agent, "LUMRA/1.2 userscript");
  EXPECT_FALSE(has_cookie);

  // The scheme check is on the exact lower-case text, so an upper-case spelling gets the same
  // refusal as plain http.
  EXPECT_EQ(fetch_dep_https("http://deps.lumra.test/lib.js").error(), "разрешены только https-адреса");
  EXPECT_EQ(fetch_dep_https("HTTPS://deps.lumra.test/lib.js").error(), "разрешены только https-адреса");
  // A 404 is reported as a failed load. A body over the size cap carries another prefix, checked
  // in the cap test below.
  EXPECT_TRUE(fetch_dep_https(url("/missing.js")).error().starts_with("загрузка: "));
}

// An https address that redirects to plain http is refused before the http
// address hears anything: a network attacker could otherwise serve the code.
// So for a dependency and for a script installed from its address alike.
TEST_F(DepServer, AnHttpsAddressMayRedirectOnlyToHttps) {
  httplib::Server plain;
  int plain_hits = 0;
  const std::string code = "// ==UserScript==\n// @name Evil\n// ==/UserScript==\nvar evil = 1;\n";
  plain.Get("/(.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++plain_hits;
    res.set_content(code, "text/javascript");
  });
  const int plain_port = plain.bind_to_any_port("127.0.0.1");
  std::thread plain_thread = testing::serve_in_background(plain);
  const std::string down = "http://127.0.0.1:" + std::to_string(plain_port) + "/lib.js";
  redirects["/down.js"] = down;
  redirects["/up.js"] = url("/lib.js");
  answers["/lib.js"] = "// ==UserScript==\n// @name Lib\n// ==/UserScript==\nvar lib = 1;\n";

  using Fetch = std::expected<std::string, std::string> (*)(std::string_view);
  // Both fetchers share one signature, so one table runs the same checks on each; they differ in
  // the text of the refusal.
  const struct {
    const char* what;
    Fetch fetch;
    const char* refused;
  } kFetchers[] = {
      {"dependency", fetch_dep_https, "разрешены только https-адреса"},
      {"script from its address", fetch_userscript, "Ссылка https перенаправила на http: скрипт не скачан."},
  };
  for (const auto& f : kFetchers) {
    SCOPED_TRACE(f.what);
    const auto down = f.fetch(url("/down.js"));
    EXPECT_FALSE(down.has_value());
    // Reading error() from an expected that holds a value is undefined, so the text is compared
    // only after a failure.
    if (!down) {
      EXPECT_EQ(down.error(), f.refused);
    }
    // The counter runs on across both fetchers and must still be zero after the second one.
    EXPECT_EQ(plain_hits, 0);
    // A redirect from https to https is followed, so the refusal above is about the scheme and not
    // about redirects as such.
    EXPECT_EQ(f.fetch(url("/up.js")).value_or(""), answers["/lib.js"]);
  }
  plain.stop();
  plain_thread.join();
}

TEST_F(DepServer, ABodyOverTheCapIsAFailureAndIsNeverCached) {
  // One byte over the cap and exactly at the cap: the limit itself is still allowed.
  answers["/big.js"] = std::string(kMaxDepBytes + 1, 'x');
  answers["/full.js"] = std::string(kMaxDepBytes, 'y');
  auto big = fetch_dep_https(url("/big.js"));
  ASSERT_FALSE(big.has_value());
  EXPECT_TRUE(big.error().starts_with("чтение: "));
  EXPECT_EQ(fetch_dep_https(url("/full.js")).value().size(), kMaxDepBytes);

  std::vector<ScriptDeps> scripts{{"s", {{url("/big.js"), ""}}, {}}};
  // False because nothing new reached the cache. The failure shows up in the script's error log
  // instead, with the kind of dependency put before the fetch error.
  EXPECT_FALSE(fetch_script_deps(dir(), scripts, fetch_dep_https));
  EXPECT_FALSE(read_cached_dep(dir(), DepKind::require, url("/big.js"), ""));
  ASSERT_EQ(errors("s").size(), 1u);
  EXPECT_TRUE(errors("s")[0].starts_with("@require: чтение: "));
}

TEST_F(DepServer, EachAddressIsFetchedOnceCheckedAndLogged) {
  const std::string body = "var shared = 2;";
  const std::string hash = "4a8c4ebd9c3ec0c2b0b5e7de0c9a04b88cd42e3d2f4e8f5c1f8c2c2e66e6a8b2";  // not the body's
  answers["/shared.js"] = body;
  answers["/style.css"] = "b{}";
  answers["/bad.js"] = body;
  const std::string good_hash = sha256_hex(body);
  std::string upper_hash = good_hash;
  // The cast matters because std::toupper is undefined for negative values, which a plain char can
  // hold.
  for (auto& c : upper_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Each entry is an id, its @require list and its @resource list. Script "a" gives its hash in
  // upper case and also has an entry with an empty address; neither leaves an error in its log.
  std::vector<ScriptDeps> scripts{
      {"a", {{url("/shared.js"), upper_hash}, {"", ""}}, {{"css", url("/style.css"), ""}}},
      // Disabled or not, its dependencies come too; the same address is one file.
      {"b", {{url("/shared.js"), ""}, {url("/bad.js"), hash}}, {{"gone", url("/gone.png"), ""}}},
      {"c", {{"http://deps.lumra.test/plain.js", ""}}, {}},
  };
  EXPECT_TRUE(fetch_script_deps(dir(), scripts, fetch_dep_https));
  EXPECT_EQ(hits["/shared.js"], 1);
  EXPECT_EQ(read_cached_dep(dir(), DepKind::require, url("/shared.js"), good_hash).value(), body);
  EXPECT_EQ(read_cached_dep(dir(), DepKind::resource, url("/style.css"), "").value(), "b{}");
  // The body is the same as that of /shared.js, but the hash given for this address does not
  // match, so nothing is stored under it.
  EXPECT_FALSE(read_cached_dep(dir(), DepKind::require, url("/bad.js"), ""));
  EXPECT_EQ(errors("a"), std::vector<std::string>{});
  // The @require error comes before the @resource one, which is the order the rows were written
  // in.
  ASSERT_EQ(errors("b").size(), 2u);
  EXPECT_EQ(errors("b")[0], "@require: хеш не совпал, код не установлен");
  EXPECT_TRUE(errors("b")[1].starts_with("@resource: загрузка: "));
  EXPECT_EQ(errors("c"), std::vector<std::string>{"@require: разрешены только https-адреса"});

  // A second start downloads nothing new and says so.
  EXPECT_FALSE(fetch_script_deps(dir(), scripts, fetch_dep_https));
  EXPECT_EQ(hits["/shared.js"], 1);
  // A refused body is not cached, so each start asks for it again: one hit from the first run and
  // one from the second. The stored /shared.js stays at one.
  EXPECT_EQ(hits["/bad.js"], 2);
}

TEST(DepCache, AFileThatNoLongerMatchesItsHashIsDeletedOnRead) {
  TempDir tmp;
  const auto dir = tmp.path() / "userscripts";
  const std::string address = "https://cdn.test/lib.js";
  ASSERT_TRUE(write_cached_dep(dir, DepKind::require, address, "original"));
  const auto path = dep_cache_path(dir, DepKind::require, address);
  // The file name is the SHA-256 of the address inside a folder per kind, so no character of the
  // address ends up in the path.
  EXPECT_EQ(path, dir / "cache" / "require" / sha256_hex(address));
  EXPECT_EQ(read_cached_dep(dir, DepKind::require, address, sha256_hex("original")).value(), "original");

  // Changes the file behind the cache's back. The read without a hash has to come first, because
  // the read with a hash finds the mismatch and deletes the file.
  testing::write_file(path, "tampered");
  EXPECT_EQ(read_cached_dep(dir, DepKind::require, address, "").value(), "tampered");
  EXPECT_FALSE(read_cached_dep(dir, DepKind::require, address, sha256_hex("original")));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(read_cached_dep(dir, DepKind::resource, address, ""));
}

}  // namespace
}  // namespace lumra::userscripts
