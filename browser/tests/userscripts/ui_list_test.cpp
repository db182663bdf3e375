#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "userscripts/ui_list.hpp"

namespace lumra::userscripts {
namespace {

using nlohmann::json;

TEST(UiList, LowercaseLess) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"alpha", "Beta", true},  {"Beta", "alpha", false}, {"Alpha", "alpha", false}, {"alpha", "Alpha", false},
      {"ab", "abc", true},      {"abc", "ab", false},     {"", "a", true},           {"", "", false},
      {"Яблоко", "яблоко", false}, {"zebra", "арбуз", true}, {"арбуз", "zebra", false}, {"ÄBC", "äbd", true},
  };
  for (const Case& c : cases) EXPECT_EQ(lowercase_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(UiList, CatalogIds) {
  struct Case {
    const char* source;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"greasyfork:12345", 12345},   {"greasyfork:+7", 7},      {"greasyfork:", std::nullopt},
      {"greasyfork:-5", std::nullopt}, {"greasyfork:12a", std::nullopt}, {"file", std::nullopt},
      {"greasyfork:+", std::nullopt},  {"greasyfork:99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(catalog_id_of(c.source), c.id) << c.source;
}

InstalledScript named(const std::string& name, const std::string& file, bool enabled = true) {
  InstalledScript s;
  s.name = name;
  s.file = file;
  s.id = file;
  s.enabled = enabled;
  return s;
}

std::vector<std::string> names(const json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["file"]);
  return out;
}

TEST(UiList, TheDocumentSortsByNameKeepingListOrderForEqualNames) {
  EXPECT_EQ(installed_list_document({}), (json{{"count", 0}, {"items", json::array()}}));
  const json doc = installed_list_document({named("beta", "1.js"), named("Alpha", "2.js"), named("alpha", "3.js")});
  EXPECT_EQ(doc["count"], 3);
  EXPECT_EQ(names(doc["items"]), (std::vector<std::string>{"2.js", "3.js", "1.js"}));
  const json swapped = installed_list_document({named("alpha", "2.js"), named("Alpha", "3.js"), named("beta", "1.js")});
  EXPECT_EQ(names(swapped["items"]), (std::vector<std::string>{"2.js", "3.js", "1.js"}));
}

TEST(UiList, EnabledScriptsComeFirst) {
  std::vector<json> items = {installed_item(named("a", "off.js", false)), installed_item(named("z", "on.js")),
                             installed_item(named("b", "on2.js"))};
  std::ranges::stable_sort(items, cmp_scripts_enabled_then_name);
  EXPECT_EQ(names(items), (std::vector<std::string>{"on2.js", "on.js", "off.js"}));
}

TEST(UiList, ThePagesScriptsComeEnabledFirstAndOnlyOnWebAndFilePages) {
  std::vector<InstalledScript> list = {named("a-off", "1.js", false), named("Zed", "2.js"), named("beta", "3.js"),
                                       named("elsewhere", "4.js")};
  for (auto& s : list) s.matches = {"*://a.test/*"};
  list[3].matches = {"*://b.test/*"};
  std::vector<std::string> order;
  for (const auto& item : site_script_items(list, "https://a.test/x")) order.push_back(item["name"]);
  EXPECT_EQ(order, (std::vector<std::string>{"beta", "Zed", "a-off"}));
  // A legacy script runs on every web and file page, never on an internal one.
  InstalledScript legacy;
  static_cast<ScriptMeta&>(legacy) = parse_userscript_meta("", "old.js", true);
  EXPECT_EQ(site_script_items({legacy}, "file:///x.html").size(), 1u);
  EXPECT_TRUE(site_script_items({legacy}, "lumra://newtab").empty());
}

TEST(UiList, AnItemCarriesWhatThePanelShows) {
  InstalledScript s = named("N", "n.js");
  s.source = "greasyfork:42";
  s.requires_ = {{.url = "https://cdn.test/a.js", .sha256 = "ab"}};
  s.excludes = {"*x*"};
  s.warnings = {"w"};
  const json item = installed_item(s);
  EXPECT_EQ(item["catalogId"], 42);
  EXPECT_EQ(item["requires"], json::array({"https://cdn.test/a.js"}));
  EXPECT_EQ(item["runAt"], "document-idle");
  EXPECT_FALSE(item.contains("excludes"));
  EXPECT_EQ(item.size(), 19u);
}

}  // namespace
}  // namespace lumra::userscripts
