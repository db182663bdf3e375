#include "adblock/rules/filter_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "support/temp_dir.hpp"

namespace lumra::adblock {
namespace {

constexpr std::string_view kNothingNew = "В списке нет новых поддерживаемых правил EasyList/uBlock.";

Rules bare() {
  Rules r;
  r.version = "base";
  r.ad_fields = {"adPlacements"};
  return r;
}

struct LineCase {
  std::string line;
  std::vector<std::string> hosts;      // what the line adds
  std::vector<std::string> selectors;  // what the line adds
};

TEST(FilterImport, LineTable) {
  const std::vector<LineCase> cases = {
      // Real lines of the published lists.
      {"||demand.supply^$script", {"demand.supply"}, {}},
      {"||141.98.82.232^", {"141.98.82.232"}, {}},
      {"||cacheserve.*/promodisplay/", {}, {}},
      {"||fb_servpub-a.akamaihd.net^", {}, {}},
      {"##.-advertsSidebar", {}, {".-advertsSidebar"}},
      {"###AC_ad", {}, {"#AC_ad"}},
      {"dez.ro#@##ad-carousel", {}, {}},
      {"@@||jetzt.de^$generichide", {}, {}},
      {"kaufland.*#?#.recommender-wrapper:-abp-contains(Gesponsert)", {}, {}},
      // Host forms.
      {"||Ads.Example.COM^$third-party,domain=x.test", {"ads.example.com"}, {}},
      {"||*.*.track.example.org.^", {"track.example.org"}, {}},
      {"||cdn.example.net/path/ad.js", {"cdn.example.net"}, {}},
      {"||cdn.example.net:8080^", {"cdn.example.net"}, {}},
      {"  ||spaced.example.io^  \r", {"spaced.example.io"}, {}},
      {"||a*b.example.com^", {}, {}},
      {"||localhost^", {}, {}},
      {"||a.b^", {}, {}},
      {"||-bad.example.com^", {}, {}},
      {"||bad-.example.com^", {}, {}},
      {"||xn--80ak6aa92e.com^", {"xn--80ak6aa92e.com"}, {}},
      {"||пример.рф^", {}, {}},
      {"|https://single.bar.example/", {}, {}},
      {"||", {}, {}},
      // Element hiding.
      {"example.com##.banner", {}, {}},
      {"~example.com##.banner", {}, {}},
      {"##div:has(> a.sponsor)", {}, {"div:has(> a.sponsor)"}},
      {"##+js(set, x, 1)", {}, {}},
      {"##^script:has-text(ad)", {}, {}},
      {"##a[href^=\"/go/\"]", {}, {}},
      {"##.x;y", {}, {}},
      {"##[data-ad=\"1\"]", {}, {"[data-ad=\"1\"]"}},
      {"## .Padded ", {}, {".Padded"}},
      {"##" + std::string(200, 'a'), {}, {std::string(200, 'a')}},
      {"##" + std::string(201, 'a'), {}, {}},
      // Comments, headers and byte-order mark.
      {"! Title: EasyList", {}, {}},
      {"[Adblock Plus 2.0]", {}, {}},
      {"\xEF\xBB\xBF||bom.example.com^", {}, {}},
  };
  for (const auto& c : cases) {
    const FilterMerge m = merge_filter_list(bare(), c.line);
    EXPECT_EQ(m.rules.blocked_hosts, c.hosts) << c.line;
    EXPECT_EQ(m.rules.cosmetic, c.selectors) << c.line;
    EXPECT_EQ(m.hosts_added, c.hosts.size()) << c.line;
    EXPECT_EQ(m.selectors_added, c.selectors.size()) << c.line;
  }
}

TEST(FilterImport, MergeIsSortedFoldsTheExistingSetAndStopsAtTheCaps) {
  Rules base = bare();
  base.blocked_hosts = {" Zed.TEST ", "zed.test", "", "alpha.test"};
  base.cosmetic = {".b", ".a", ".b"};
  const FilterMerge m = merge_filter_list(base, "||beta.test^\n||ALPHA.test^\n##.c\n##.a\n");
  EXPECT_EQ(m.rules.blocked_hosts, (std::vector<std::string>{"alpha.test", "beta.test", "zed.test"}));
  EXPECT_EQ(m.rules.cosmetic, (std::vector<std::string>{".a", ".b", ".c"}));
  EXPECT_EQ(m.hosts_added, 1u);
  EXPECT_EQ(m.selectors_added, 1u);
  EXPECT_EQ(m.rules.ad_fields, base.ad_fields);
  EXPECT_EQ(m.rules.version, "base");

  // Selectors full: hosts still come in, up to their own cap.
  Rules full = bare();
  for (int i = 0; i < 300; ++i) full.cosmetic.push_back(".s" + std::to_string(i));
  for (int i = 0; i < 2998; ++i) full.blocked_hosts.push_back("h" + std::to_string(i) + ".test");
  const FilterMerge capped = merge_filter_list(full, "##.new\n||n1.test^\n||n2.test^\n||n3.test^\n");
  EXPECT_EQ(capped.selectors_added, 0u);
  EXPECT_EQ(capped.hosts_added, 2u);
  EXPECT_EQ(capped.rules.blocked_hosts.size(), kMergedHostsCap);
  EXPECT_TRUE(std::ranges::is_sorted(capped.rules.blocked_hosts));

  // A published set already longer than the caps is kept whole.
  Rules longer = bare();
  for (int i = 0; i < 3500; ++i) longer.blocked_hosts.push_back("l" + std::to_string(i) + ".test");
  const FilterMerge kept = merge_filter_list(longer, "||more.test^\n");
  EXPECT_EQ(kept.rules.blocked_hosts.size(), 3500u);
  EXPECT_EQ(kept.hosts_added, 0u);
}

class ImportInForce : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(current_rules_cell().replace(bare())); }
  void TearDown() override { (void)current_rules_cell().replace(builtin_rules()); }
  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "adblock-rules.json";
};

TEST_F(ImportInForce, SavesFingerprintsAndSwapsInThenASecondImportFindsNothingNew) {
  const std::string list = "! comment\n||one.example^\n||two.example^$image\n##.ad-box\n@@||ok.example^\n";
  auto first = import_filter_list(list, file, 1'700'000'000);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->version, "uBO/EasyList: +2 доменов, +1 селекторов");
  EXPECT_EQ(first->updated, 1'700'000'000u);
  EXPECT_TRUE(verify_rules_hash(*first));
  EXPECT_EQ(current_rules(), *first);
  EXPECT_EQ(load_rules_file(file), *first);

  auto second = import_filter_list(list, file, 1'700'000'100);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kNothingNew);
  EXPECT_EQ(current_rules(), *first);

  auto comments = import_filter_list("! only\n[Adblock Plus 2.0]\n@@||x.example^\n#@#.y\n", file, 1);
  ASSERT_FALSE(comments);
  EXPECT_EQ(comments.error(), kNothingNew);
}

TEST_F(ImportInForce, AFailedSaveLeavesTheRulesInForce) {
  const std::filesystem::path blocked = dir.path() / "a-file";
  std::ofstream(blocked) << "x";
  auto result = import_filter_list("||one.example^\n", blocked / "adblock-rules.json", 1);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Не смог сохранить фильтры: ")) << result.error();
  EXPECT_EQ(current_rules(), bare());
}

TEST(FilterFile, TwelveMebibytesIsTheEdgeAndTheTextMustBeUtf8) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  std::string edge(kFilterListMaxBytes, '!');
  edge.replace(0, 20, "||edge.example^\n! x\n");
  auto read = read_filter_file(write("edge.txt", edge));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 12'582'912u);

  auto over = read_filter_file(write("over.txt", edge + "!"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Файл фильтров больше 12 МБ.");

  auto cyrillic = read_filter_file(write("cp1251.txt", "! \xCF\xF0\xE8\xEC\xE5\xF0\n||a.example^\n"));
  ASSERT_FALSE(cyrillic);
  EXPECT_TRUE(cyrillic.error().starts_with("Не смог прочитать файл фильтров: ")) << cyrillic.error();

  auto missing = read_filter_file(dir.path() / "none.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Не смог открыть файл фильтров: ")) << missing.error();

  auto bom = read_filter_file(write("bom.txt", "\xEF\xBB\xBF||first.example^\n||second.example^\n"));
  ASSERT_TRUE(bom);
  EXPECT_EQ(merge_filter_list(bare(), *bom).rules.blocked_hosts, std::vector<std::string>{"second.example"});
}

TEST(FilterFile, TheRealListsFillBothCaps) {
  const std::filesystem::path lists = LUMRA_FILTER_LISTS_DIR;
  if (!std::filesystem::exists(lists / "easylist.txt")) GTEST_SKIP() << "no filter lists at " << lists;
  auto text = read_filter_file(lists / "easylist.txt");
  ASSERT_TRUE(text) << text.error();
  const FilterMerge m = merge_filter_list(builtin_rules(), *text);
  EXPECT_EQ(m.rules.blocked_hosts.size(), kMergedHostsCap);
  EXPECT_EQ(m.rules.cosmetic.size(), kMergedSelectorsCap);
  EXPECT_GT(m.hosts_added, 2000u);
  EXPECT_TRUE(std::ranges::is_sorted(m.rules.blocked_hosts));
  EXPECT_TRUE(std::ranges::all_of(m.rules.cosmetic, [](const std::string& s) { return acceptable_selector(s); }));
}

}  // namespace
}  // namespace lumra::adblock
