// Which installed scripts go into pages and what each one carries, over a
// real cache folder and a real value database.
#include "userscripts/inject.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "assets/assets.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/deps.hpp"
#include "userscripts/values.hpp"

namespace lumra::userscripts {
namespace {

using json = nlohmann::json;
using testing::TempDir;

InstalledScript installed(const std::string& name, const std::string& extra, bool enabled = true) {
  const std::string code = "// ==UserScript==\n// @name " + name +
                           "\n// @namespace ns\n// @match https://a.test/*\n" + extra + "// ==/UserScript==\nrun();\n";
  InstalledScript s{parse_userscript_meta(code, name + ".user.js", enabled)};
  s.code = code;
  return s;
}

// The boot call's array, read back from the piece.
json boot_array(const std::string& piece, std::string_view runtime) {
  EXPECT_TRUE(piece.starts_with(std::string(runtime) + "__lumraGmBoot("));
  const auto open = runtime.size() + std::string_view("__lumraGmBoot(").size();
  const auto close = piece.rfind(", \"");
  return json::parse(piece.substr(open, close - open));
}

class Inject : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }
  TempDir tmp;
};

TEST(ScriptToken, DependsOnTheSecretAndTheIdOnly) {
  const auto token = script_token("secret-one", "abc");
  EXPECT_EQ(token, sha256_hex("secret-one\nabc").substr(0, 32));
  EXPECT_EQ(token, script_token("secret-one", "abc"));
  EXPECT_NE(token, script_token("secret-two", "abc"));
  EXPECT_NE(token, script_token("secret-one", "abd"));
}

TEST_F(Inject, OnlyEnabledScriptsWithEveryRequireCachedGoIn) {
  const std::string lib = "https://cdn.test/lib.js";
  const std::string tampered = "https://cdn.test/tampered.js";
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::require, lib, "var lib;"));
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::require, tampered, "changed on disk"));

  const std::vector<InstalledScript> scripts{
      installed("plain", ""),
      installed("with-lib", "// @require " + lib + "#sha256=" + sha256_hex("var lib;") + "\n"),
      installed("off", "", false),
      installed("missing-lib", "// @require https://cdn.test/never.js\n"),
      installed("bad-hash", "// @require " + tampered + "#sha256=" + sha256_hex("as published") + "\n"),
  };
  const auto piece = build_userscript_piece(dir(), "/*rt*/", scripts, "s3cret\"\\").text;
  const json array = boot_array(piece, "/*rt*/");
  std::vector<std::string> names;
  for (const auto& s : array) names.push_back(s["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"plain", "with-lib"}));
  EXPECT_EQ(array[1]["requires"], json::array({"var lib;"}));
  // The runtime checks the browser's calls against a secret of its own; the
  // bridge secret never enters the page's world.
  EXPECT_TRUE(piece.ends_with(", " + json(dispatch_secret("s3cret\"\\")).dump() + ");\n"));
  EXPECT_EQ(piece.find("s3cret"), std::string::npos);
  EXPECT_NE(dispatch_secret("a"), dispatch_secret("b"));
  // The selection deleted the file that failed its hash: it is fetched again next start.
  EXPECT_FALSE(std::filesystem::exists(dep_cache_path(dir(), DepKind::require, tampered)));

  EXPECT_EQ(build_userscript_piece(dir(), "/*rt*/", {installed("off", "", false)}, "s").text, "");
  EXPECT_EQ(build_userscript_piece(dir(), "/*rt*/", {}, "s").text, "");
}

// The runtime loads only where some script that goes in may run: the
// origins of all of them, or every page once one of them may run anywhere.
TEST_F(Inject, TheRuntimeGoesOnlyToTheSitesItsScriptsMayRunOn) {
  InstalledScript everywhere{parse_userscript_meta("run();\n", "plain.js", true)};
  const std::string never_code = "// ==UserScript==\n// @name never\n// @match about:blank\n// ==/UserScript==\n";
  InstalledScript never{parse_userscript_meta(never_code, "never.user.js", true)};
  never.code = never_code;
  const struct {
    std::vector<InstalledScript> scripts;
    std::vector<std::string> sites;
    bool runtime;
  } cases[] = {
      {{installed("a", ""), installed("b", "// @match *://*.b.test/x/*\n"), installed("off", "// @match https://off.test/*\n", false)},
       {"http://*.b.test/*", "https://*.b.test/*", "https://a.test/*"},
       true},
      // A script that never matches leaves the page data altogether.
      {{installed("a", ""), never}, {"https://a.test/*"}, true},
      {{everywhere, installed("a", "")}, {}, true},
      {{installed("regex", "// @include /^https:\\/\\/a\\.test\\//\n")}, {}, true},
      {{installed("off", "", false)}, {}, false},
  };
  for (const auto& c : cases) {
    const auto piece = build_userscript_piece(dir(), "/*rt*/", c.scripts, "s");
    EXPECT_EQ(piece.sites, c.sites) << c.scripts.front().name;
    EXPECT_EQ(!piece.text.empty(), c.runtime) << c.scripts.front().name;
  }
  const auto piece = build_userscript_piece(dir(), "/*rt*/", cases[1].scripts, "s");
  std::vector<std::string> names;
  for (const auto& s : boot_array(piece.text, "/*rt*/")) names.push_back(s["name"]);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
  EXPECT_EQ(build_userscript_piece(dir(), "/*rt*/", {never}, "s").text, "");
}

TEST_F(Inject, TheScriptObjectCarriesItsDataResourcesAndValues) {
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::resource, "https://cdn.test/i.png", png));
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::resource, "https://cdn.test/s.css", "b{color:red}"));
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::require, "https://cdn.test/bin.js", std::string("\xff\xfe", 2)));
  auto s = installed("full",
                     "// @resource icon https://cdn.test/i.png\n// @resource css https://cdn.test/s.css\n"
                     "// @resource gone https://cdn.test/gone.txt\n// @require https://cdn.test/bin.js\n"
                     "// @grant GM_getValue\n// @run-at document-end\n// @noframes\n");
  ASSERT_TRUE(gm_set_value(dir(), s.id, "count", json{{"n", 3}}, kMaxScriptStorage));

  const json o = script_runtime_json(dir(), s, "secret");
  EXPECT_EQ(o["id"], s.id);
  EXPECT_EQ(o["token"], script_token("secret", s.id));
  EXPECT_EQ(o["runAt"], "document-end");
  EXPECT_EQ(o["noframes"], true);
  EXPECT_EQ(o["grants"], json::array({"GM_getValue"}));
  EXPECT_EQ(o["code"], s.code);
  EXPECT_FALSE(o.contains("file"));
  // A require that is not text is dropped; the script still goes in.
  EXPECT_EQ(o["requires"], json::array());
  EXPECT_TRUE(script_goes_into_pages(dir(), s));
  EXPECT_EQ(o["resources"], (json{{"icon", {{"b64", "iVBORw0KGgoA/w=="}}}, {"css", {{"text", "b{color:red}"}}}}));
  EXPECT_EQ(o["values"], (json{{"count", {{"n", 3}}}}));
  EXPECT_EQ(o["proxyTab"], false);
}

// Only the seeded music file gets the proxy-tab call; a script that names
// itself like it, or the same file under another name, does not.
TEST_F(Inject, OnlyTheSeededMusicScriptGetsTheProxyTabCall) {
  const struct {
    std::string code, file;
    bool proxy_tab;
  } cases[] = {
      {"var a;\n", "music-region.js", true},
      {"var a;\n", "Music-Region.js", true},
      {"var a;\n", "music-region-copy.js", false},
      {"// ==UserScript==\n// @name music-region\n// ==/UserScript==\n", "music-region.js", false},
      {std::string(assets::get(assets::kSeedMusicRegion)), "music-region.js", true},
      {std::string(assets::get(assets::kSeedMusicRegion)), "music-region.user.js", false},
  };
  for (const auto& c : cases) {
    InstalledScript s{parse_userscript_meta(c.code, c.file, true)};
    s.code = c.code;
    EXPECT_EQ(script_runtime_json(dir(), s, "secret")["proxyTab"], c.proxy_tab) << c.file << " " << c.code;
  }
  // The same header installed from an address takes the seed's name, not its call.
  InstalledScript installed_copy{parse_userscript_meta(assets::get(assets::kSeedMusicRegion), "music-region.js", true)};
  installed_copy.source = "url";
  EXPECT_EQ(installed_copy.id, music_script_id());
  EXPECT_EQ(script_runtime_json(dir(), installed_copy, "secret")["proxyTab"], false);
}

// The two seeded files run only on the music sites, so every other page
// loads without the runtime.
TEST_F(Inject, TheSeededScriptsKeepTheRuntimeToTheMusicSites) {
  std::vector<InstalledScript> seeds;
  for (const auto& [file, text] : {std::pair{"music-background.js", assets::get(assets::kSeedMusicBackground)},
                                   {"music-region.js", assets::get(assets::kSeedMusicRegion)}}) {
    InstalledScript s{parse_userscript_meta(text, file, true)};
    s.code = std::string(text);
    EXPECT_FALSE(s.legacy) << file;
    EXPECT_EQ(s.run_at, "document-start") << file;
    seeds.push_back(std::move(s));
  }
  const auto piece = build_userscript_piece(dir(), "/*rt*/", seeds, "s");
  EXPECT_FALSE(piece.text.empty());
  for (const char* site : {"https://*.music.yandex.ru/*", "http://*.soundcloud.com/*", "https://*.vk.com/*"})
    EXPECT_NE(std::ranges::find(piece.sites, site), piece.sites.end()) << site;
  for (const auto& site : piece.sites) EXPECT_FALSE(site.starts_with("file:") || site.find("://*/") != std::string::npos) << site;
}

TEST_F(Inject, CachedRequiresAreTakenInHeaderOrderSkippingTheRest) {
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::require, "https://c.test/1.js", "one"));
  ASSERT_TRUE(write_cached_dep(dir(), DepKind::require, "https://c.test/3.js", "three"));
  const std::vector<ScriptRequire> requires_{{"https://c.test/1.js", ""}, {"https://c.test/2.js", ""},
                                            {"https://c.test/3.js", ""}};
  std::size_t pos = 0;
  EXPECT_EQ(next_cached_require(dir(), requires_, pos), "one");
  EXPECT_EQ(next_cached_require(dir(), requires_, pos), "three");
  EXPECT_EQ(next_cached_require(dir(), requires_, pos), std::nullopt);
}

}  // namespace
}  // namespace lumra::userscripts
