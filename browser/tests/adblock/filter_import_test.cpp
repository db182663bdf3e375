/*
 * Checks how filter list text is folded into a rule set: which lines give a blocked host or a
 * hiding selector, which are merely counted as narrower than a host, and where the caps stop
 * additions. The merge cases work on plain values and leave the rules in force alone. The import
 * cases save to a temporary folder and swap the shared rules, so their fixture installs a known
 * set first and puts the built-in one back. The remaining cases read list files from disk, with
 * size and encoding limits, and compare the blocked hosts with those the text names by path.
 */
#include "adblock/rules/filter_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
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

// Starting set with no hosts or selectors, so whatever a merge returns there came from the list.
// The version and the one ad field are set so that a test can see them carried through unchanged.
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
  std::size_t narrow = 0;              // a host rule left out: it names less than the whole host
};

TEST(FilterImport, LineTable) {
  const std::vector<LineCase> cases = {
      // Real lines of the published lists.
      {"||demand.supply^$script", {}, {}, 1},
      {"||141.98.82.232^", {"141.98.82.232"}, {}},
      {"||cacheserve.*/promodisplay/", {}, {}},
      {"||google.com/gen_204?", {}, {}, 1},
      {"||gstatic.com/wcm/loader.js", {}, {}, 1},
      {"||0emm.com^$third-party", {}, {}, 1},
      {"||google.com/log^$domain=~accounts.google.com", {}, {}, 1},
      {"||fb_servpub-a.akamaihd.net^", {}, {}},
      {"##.-advertsSidebar", {}, {".-advertsSidebar"}},
      {"###AC_ad", {}, {"#AC_ad"}},
      {"dez.ro#@##ad-carousel", {}, {}},
      {"@@||jetzt.de^$generichide", {}, {}},
      {"kaufland.*#?#.recommender-wrapper:-abp-contains(Gesponsert)", {}, {}},
      // Host forms.
      {"||Ads.Example.COM^$third-party,domain=x.test", {}, {}, 1},
      {"||Ads.Example.COM^$important", {"ads.example.com"}, {}},
      {"||ads.example.com^$all,important", {"ads.example.com"}, {}},
      {"||ads.example.com^$important,popup", {}, {}, 1},
      {"||ads.example.com^|", {"ads.example.com"}, {}},
      {"||ads.example.com", {"ads.example.com"}, {}},
      {"||ads.example.com^*", {}, {}, 1},
      {"||*.*.track.example.org.^", {"track.example.org"}, {}},
      {"||cdn.example.net/path/ad.js", {}, {}, 1},
      {"||cdn.example.net:8080^", {}, {}, 1},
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
  // Each line is merged alone into a fresh set, so the whole result can be compared and an
  // unexpected extra entry fails too.
  for (const auto& c : cases) {
    const FilterMerge m = merge_filter_list(bare(), c.line);
    EXPECT_EQ(m.rules.blocked_hosts, c.hosts) << c.line;
    EXPECT_EQ(m.rules.cosmetic, c.selectors) << c.line;
    EXPECT_EQ(m.hosts_added, c.hosts.size()) << c.line;
    EXPECT_EQ(m.selectors_added, c.selectors.size()) << c.line;
    EXPECT_EQ(m.narrow_host_rules, c.narrow) << c.line;
  }
}

TEST(FilterImport, MergeIsSortedFoldsTheExistingSetAndStopsAtTheCaps) {
  Rules base = bare();
  // After trimming and lower-casing, the first two entries are one host and the empty one is
  // dropped, so the base really holds alpha.test and zed.test. The list's ALPHA.test is then a
  // repeat, and beta.test is the single host counted as added.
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
  // 2998 hosts leave room for two more under the cap, so n1.test and n2.test fit and n3.test does
  // not. The refused selector on the first line must not end the merge before the hosts are
  // reached.
  for (int i = 0; i < 2998; ++i) full.blocked_hosts.push_back("h" + std::to_string(i) + ".test");
  const FilterMerge capped = merge_filter_list(full, "##.new\n||n1.test^\n||n2.test^\n||n3.test^\n");
  EXPECT_EQ(capped.selectors_added, 0u);
  EXPECT_EQ(capped.hosts_added, 2u);
  EXPECT_EQ(capped.rules.blocked_hosts.size(), kMergedHostsCap);
  // The base hosts were pushed in number order, which is not text order (h10.test sorts before
  // h2.test), so the merge has to sort the old entries along with the new.
  EXPECT_TRUE(std::ranges::is_sorted(capped.rules.blocked_hosts));

  // A published set already longer than the caps is kept whole.
  Rules longer = bare();
  // The cap limits additions, not what is already there: 3500 hosts stay 3500 and more.test finds
  // no room.
  for (int i = 0; i < 3500; ++i) longer.blocked_hosts.push_back("l" + std::to_string(i) + ".test");
  const FilterMerge kept = merge_filter_list(longer, "||more.test^\n");
  EXPECT_EQ(kept.rules.blocked_hosts.size(), 3500u);
  EXPECT_EQ(kept.hosts_added, 0u);
}

// Gives each import a known starting point in the shared rules cell, and a file path of its own to
// save to.
class ImportInForce : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no import is judged against rules
  // left by something else.
  void SetUp() override { ASSERT_TRUE(current_rules_cell().replace(bare())); }
  // The cell outlives the fixture; without the swap back, later tests in the same process would
  // start from imported rules.
  void TearDown() override { (void)current_rules_cell().replace(builtin_rules()); }
  testing::TempDir dir;
  // Must stay declared after dir, since members are initialised in declaration order and the path
  // is built from the folder.
  std::filesystem::path file = dir.path() / "adblock-rules.json";
};

TEST_F(ImportInForce, SavesFingerprintsAndSwapsInThenASecondImportFindsNothingNew) {
  // Two whole hosts and one selector are new, the $image line is the one narrow rule, and the
  // comment and the @@ exception count for nothing. The version and summary texts below follow
  // from these numbers.
  const std::string list =
      "! comment\n||one.example^\n||two.example^\n||three.example^$image\n##.ad-box\n@@||ok.example^\n";
  auto first = import_filter_list(list, file, 1'700'000'000);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->rules.version, "uBO/EasyList: +2 доменов, +1 селекторов");
  EXPECT_EQ(first->narrow_host_rules, 1u);
  EXPECT_EQ(filter_import_summary(*first),
            "uBO/EasyList: +2 доменов, +1 селекторов; пропущено правил с путём или условиями: 1");
  EXPECT_EQ(first->rules.updated, 1'700'000'000u);
  EXPECT_TRUE(verify_rules_hash(first->rules));
  // The returned rules, the set in force and the saved file must be the same, fingerprint
  // included, so that a restart from the file gives what is running now.
  EXPECT_EQ(current_rules(), first->rules);
  EXPECT_EQ(load_rules_file(file), first->rules);

  // Everything in the list is already in force, so the import is refused, yet the narrow rule is
  // still reported in the error. The later time must not reach the rules either, which the
  // comparison below would show.
  auto second = import_filter_list(list, file, 1'700'000'100);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::string(kNothingNew) + " Пропущено правил с путём или условиями: 1.");
  EXPECT_EQ(current_rules(), first->rules);

  // No line here is a narrow rule, so the message comes without the tail about skipped ones.
  auto comments = import_filter_list("! only\n[Adblock Plus 2.0]\n@@||x.example^\n#@#.y\n", file, 1);
  ASSERT_FALSE(comments);
  EXPECT_EQ(comments.error(), kNothingNew);
}

TEST_F(ImportInForce, AFailedSaveLeavesTheRulesInForce) {
  const std::filesystem::path blocked = dir.path() / "a-file";
  // An ordinary file stands where the save needs a folder, which makes the write fail without
  // relying on permissions.
  std::ofstream(blocked) << "x";
  auto result = import_filter_list("||one.example^\n", blocked / "adblock-rules.json", 1);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Не смог сохранить фильтры: ")) << result.error();
  // Rules that could not be saved must not be put in force, otherwise they would be lost at the
  // next start.
  EXPECT_EQ(current_rules(), bare());
}

TEST(FilterFile, TwelveMebibytesIsTheEdgeAndTheTextMustBeUtf8) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  std::string edge(kFilterListMaxBytes, '!');
  // The replacement is exactly 20 bytes long (16 for the host line, 4 for the comment), so the
  // text stays at the limit. What remains is one huge comment line.
  edge.replace(0, 20, "||edge.example^\n! x\n");
  auto read = read_filter_file(write("edge.txt", edge));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 12'582'912u);

  auto over = read_filter_file(write("over.txt", edge + "!"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Файл фильтров больше 12 МБ.");

  // Cyrillic in a one-byte encoding: CF opens a two-byte UTF-8 sequence, but F0 cannot continue
  // it, so the text is invalid.
  auto cyrillic = read_filter_file(write("cp1251.txt", "! \xCF\xF0\xE8\xEC\xE5\xF0\n||a.example^\n"));
  ASSERT_FALSE(cyrillic);
  EXPECT_TRUE(cyrillic.error().starts_with("Не смог прочитать файл фильтров: ")) << cyrillic.error();

  auto missing = read_filter_file(dir.path() / "none.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Не смог открыть файл фильтров: ")) << missing.error();

  // The reader leaves the byte-order mark in the text. The first line therefore does not begin
  // with "||" and gives no host, while the second is read as usual.
  auto bom = read_filter_file(write("bom.txt", "\xEF\xBB\xBF||first.example^\n||second.example^\n"));
  ASSERT_TRUE(bom);
  EXPECT_EQ(merge_filter_list(bare(), *bom).rules.blocked_hosts, std::vector<std::string>{"second.example"});
}

// The hosts a list names only with a path (or a port): whatever else the
// list blocks, it blocks no page of these.
std::set<std::string> path_only_hosts(std::string_view text) {
  std::set<std::string> with_path, other;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // For a last line without a line break this lands one past the end, which stops the loop
    // before substr could be given a bad position.
    pos = end + 1;
    if (!line.starts_with("||")) continue;
    // The search starts behind the "||", and the character found decides the group:
    // "||google.com/log^" stops at the slash and goes to with_path, "||demand.supply^$script"
    // stops at the caret and goes to other.
    const std::size_t stop = line.find_first_of("^/:$?|*", 2);
    const std::string host(line.substr(2, stop == std::string_view::npos ? std::string_view::npos : stop - 2));
    (stop != std::string_view::npos && (line[stop] == '/' || line[stop] == ':') ? with_path : other).insert(host);
  }
  std::set<std::string> only;
  // Needs both ranges sorted, which std::set provides. A host named once with a path and once
  // without drops out, since blocking it whole is then legitimate.
  std::ranges::set_difference(with_path, other, std::inserter(only, only.end()));
  return only;
}

// Each list imported on its own over the built-in rules, then both in turn:
// google.com and gstatic.com (named only with paths) stay reachable, and so
// does every other host a list names only with a path.
void expect_path_hosts_unblocked(const std::vector<std::string>& texts) {
  const std::vector<std::string> reachable = {"google.com", "mail.google.com", "gstatic.com", "fonts.gstatic.com"};
  Rules rules = builtin_rules();
  std::set<std::string> path_only;
  for (const auto& text : texts) {
    FilterMerge m = merge_filter_list(rules, text);
    EXPECT_GT(m.narrow_host_rules, 0u);
    // The result becomes the base for the next text, so hosts from an earlier list are still
    // present when the final set is checked.
    rules = std::move(m.rules);
    path_only.merge(path_only_hosts(text));
  }
  // Guards against an empty success: had nothing been imported, the loop below would have no host
  // to object to.
  EXPECT_GT(rules.blocked_hosts.size(), builtin_rules().blocked_hosts.size());
  EXPECT_TRUE(path_only.contains("google.com"));
  const auto builtin = builtin_rules().blocked_hosts;
  for (const auto& h : rules.blocked_hosts) {
    if (std::ranges::find(builtin, h) != builtin.end()) continue;  // the program's own list, not the import's
    EXPECT_FALSE(path_only.contains(h)) << h << " is named only with paths, yet the whole host is blocked";
    // A blocked host covers its sub-domains, so mail.google.com is lost if either it or google.com
    // is in the set. The added dot keeps a host that merely ends in the same letters from
    // matching.
    for (const auto& r : reachable) EXPECT_FALSE(r == h || r.ends_with("." + h)) << r << " blocked by " << h;
  }
}

TEST(FilterFile, AnExcerptOfTheRealListsBlocksNoHostItNamesOnlyWithAPath) {
  auto text = read_filter_file(std::filesystem::path(LUMRA_TESTS_DIR) / "fixtures" / "filter-lists" / "excerpt.txt");
  ASSERT_TRUE(text) << text.error();
  expect_path_hosts_unblocked({*text});
  const FilterMerge m = merge_filter_list(bare(), *text);
  // binary_search relies on the merged hosts being sorted.
  EXPECT_TRUE(std::ranges::binary_search(m.rules.blocked_hosts, std::string("00px.net")));
  EXPECT_FALSE(std::ranges::binary_search(m.rules.blocked_hosts, std::string("0emm.com")));  // third-party only
}

// The whole lists, where they are (LUMRA_FILTER_LISTS, else the shared data
// folder beside the checkout).
std::filesystem::path real_lists() {
  // A variable that is set but empty counts as unset and falls through to the built-in folder.
  if (const char* dir = std::getenv("LUMRA_FILTER_LISTS"); dir && *dir) return dir;
  return LUMRA_FILTER_LISTS_DIR;
}

TEST(FilterFile, TheRealListsBlockNoHostTheyNameOnlyWithAPath) {
  const std::filesystem::path lists = real_lists();
  // Both files are needed for the three runs, so a machine without them skips the test instead of
  // failing it.
  if (!std::filesystem::exists(lists / "easyprivacy.txt") || !std::filesystem::exists(lists / "easylist.txt"))
    GTEST_SKIP() << "no filter lists at " << lists << " (set LUMRA_FILTER_LISTS)";
  auto easylist = read_filter_file(lists / "easylist.txt");
  auto easyprivacy = read_filter_file(lists / "easyprivacy.txt");
  ASSERT_TRUE(easylist && easyprivacy);
  {
    // The helper reports the same source lines in all three runs; the trace, which lasts until the
    // block closes, tells which lists a failure belongs to.
    SCOPED_TRACE("easyprivacy alone");
    expect_path_hosts_unblocked({*easyprivacy});
  }
  {
    SCOPED_TRACE("easylist alone");
    expect_path_hosts_unblocked({*easylist});
  }
  {
    SCOPED_TRACE("both");
    expect_path_hosts_unblocked({*easylist, *easyprivacy});
  }
}

TEST(FilterFile, TheRealListsFillBothCaps) {
  const std::filesystem::path lists = real_lists();
  if (!std::filesystem::exists(lists / "easylist.txt")) GTEST_SKIP() << "no filter lists at " << lists;
  auto text = read_filter_file(lists / "easylist.txt");
  ASSERT_TRUE(text) << text.error();
  const FilterMerge m = merge_filter_list(builtin_rules(), *text);
  EXPECT_EQ(m.rules.blocked_hosts.size(), kMergedHostsCap);
  EXPECT_EQ(m.rules.cosmetic.size(), kMergedSelectorsCap);
  // Lower bounds, because the exact counts depend on the copy of the list found in the folder.
  EXPECT_GT(m.hosts_added, 2000u);
  EXPECT_GT(m.narrow_host_rules, 5000u);
  EXPECT_TRUE(std::ranges::is_sorted(m.rules.blocked_hosts));
  EXPECT_TRUE(std::ranges::all_of(m.rules.cosmetic, [](const std::string& s) { return acceptable_selector(s); }));
}

}  // namespace
}  // namespace lumra::adblock
