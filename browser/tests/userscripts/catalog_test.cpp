/*
 * Tests the script catalog along its whole path: reading entries from JSON, keeping a live list on
 * disk beside the built-in one, searching and sorting both, scraping cards from HTML, and
 * refreshing over HTTP. The Live fixture works on a cache file, Query on five fixed entries, and
 * RefreshSite on a local server. Where an age or a waiting time is checked, the test supplies the
 * clock, so limits are met to the second or millisecond without waiting.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/json_value.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_fetch.hpp"
#include "userscripts/catalog_live.hpp"
#include "userscripts/catalog_query.hpp"
#include "userscripts/catalog_records.hpp"

namespace lumra::userscripts {
namespace {

using testing::TempDir;
using testing::write_file;

// The result is dereferenced unchecked, so the text must be valid JSON. Malformed text goes
// straight to parse_catalog_json in these tests.
nlohmann::json j(std::string_view text) { return *json::parse_value(text); }

// Fields not given here keep their defaults, so tests can compare whole entries.
CatalogScript entry(std::uint64_t id, std::string name, std::uint64_t total = 0) {
  CatalogScript s;
  s.id = id;
  s.name = std::move(name);
  s.total = total;
  return s;
}

TEST(CatalogRecord, ReadsObjectAndArrayFormsByTheirRules) {
  struct Case {
    const char* json;
    bool ok;
  };
  // An entry is either an object, read by member name, or an array, read by position. An array may
  // stop early but needs at least the id and may hold at most 13 values. One value of the wrong
  // type refuses the entry. The number in the "daily" row is 2^64, one more than an unsigned
  // 64-bit field can hold.
  const Case cases[] = {
      {R"({"id":7,"other":[1,{"x":null}]})", true},   // unknown members are skipped
      {R"({"ID":7})", false},                          // the id is case-sensitive
      {R"({"name":"x"})", false},                      // no id
      {R"({"id":-1})", false},
      {R"({"id":1,"total":-1})", false},
      {R"({"id":1,"total":2.5})", false},
      {R"({"id":1,"daily":18446744073709551616})", false},  // beyond 64 bits
      {R"({"id":1,"name":null})", false},
      {R"({"id":1,"tags":["a",3]})", false},
      {R"([12,"a"])", true},
      {R"([])", false},
      {R"([1,"","","","",0,0,0,"","",[],"","",""])", false},  // 14 values
      {R"([1,"","","","",0,0,0,"","",[],"",""])", true},     // 13 values
      {R"("text")", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_catalog_script(j(c.json)).has_value(), c.ok) << c.json;
  }
  auto only_id = read_catalog_script(j(R"({"id":5})"));
  ASSERT_TRUE(only_id);
  // Comparing the whole entry shows that absent members keep their defaults.
  EXPECT_EQ(*only_id, entry(5, ""));
  auto array = read_catalog_script(j(R"([12,"a"])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->id, 12u);
  EXPECT_EQ(array->name, "a");
  auto rating = read_catalog_script(j(R"({"id":1,"rating":97,"tags":["x","y"]})"));
  ASSERT_TRUE(rating);
  // A rating written without a decimal point is accepted as well.
  EXPECT_EQ(rating->rating, 97.0);
  EXPECT_EQ(rating->tags, (std::vector<std::string>{"x", "y"}));
}

TEST(CatalogRecord, DocumentFallsBackWholeOnOneBadEntry) {
  auto doc = parse_catalog_json(R"({"version":3,"source":"S","generated":"g","count":99,"scripts":[{"id":1},{"id":2}]})");
  EXPECT_EQ(doc.version, 3u);
  EXPECT_EQ(doc.source, "S");
  EXPECT_EQ(doc.scripts.size(), 2u);  // count disagrees and is ignored
  // Each text fails for a reason of its own: an entry without an id, scripts that are no array,
  // text after the value, an array at the top, a member repeated in an entry and one repeated at
  // the top. All give the same empty default document. The live cache is more lenient and drops
  // only the bad entry.
  for (const char* bad : {R"({"scripts":[{"id":1},{"name":"no id"}]})", R"({"scripts":{}})", R"({"id":1} x)", "[]",
                          R"({"scripts":[{"id":1,"name":"a","name":"b"}]})", R"({"version":1,"version":2})"}) {
    auto fallback = parse_catalog_json(bad);
    EXPECT_EQ(fallback.version, 1u) << bad;
    EXPECT_EQ(fallback.source, "Greasy Fork") << bad;
    EXPECT_TRUE(fallback.generated.empty()) << bad;
    EXPECT_TRUE(fallback.scripts.empty()) << bad;
  }
}

TEST(CatalogRecord, BuiltinCatalogIsReadableAndWellFormed) {
  const CatalogDocument& doc = builtin_catalog();
  // Both calls must return the same object, so a reference to it can be kept.
  EXPECT_EQ(&doc, &builtin_catalog());
  EXPECT_EQ(doc.version, 1u);
  EXPECT_EQ(doc.source, "Greasy Fork");
  ASSERT_FALSE(doc.scripts.empty());
  for (std::size_t i = 0; i < doc.scripts.size(); ++i) {
    const auto& s = doc.scripts[i];
    EXPECT_FALSE(s.name.empty());
    EXPECT_EQ(s.code_url, std::string(kCatalogCodeHost) + "/scripts/" + std::to_string(s.id) + "/script.user.js");
    // Only the start is compared, because the address goes on with a name after the hyphen.
    EXPECT_TRUE(s.url.starts_with(std::string(kCatalogSite) + "/en/scripts/" + std::to_string(s.id) + "-"));
    // Entries must already be ordered by falling install counts; the first has nothing before it
    // to compare with.
    if (i > 0) {
      EXPECT_GE(doc.scripts[i - 1].total, s.total);
    }
  }
}

// Gives each test a temporary folder. dir() does not exist until something creates it, which lets
// a test begin without a cache.
class Live : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }
  void write_cache(const std::string& text) {
    std::filesystem::create_directories(dir());
    // The file name must be the one load_live_catalog looks for, or the tests would read an empty
    // list.
    write_file(dir() / "catalog-live.json", text);
  }
  // Six entries, 1 to 6, named "b1" to "b6". Installs fall from 99 to 94, so the order of the list
  // is also the order by popularity.
  CatalogDocument builtin() const {
    CatalogDocument doc;
    doc.version = 1;
    doc.source = "Greasy Fork";
    doc.generated = "2024-01-01T00:00:00.000Z";
    for (std::uint64_t id = 1; id <= 6; ++id) doc.scripts.push_back(entry(id, "b" + std::to_string(id), 100 - id));
    return doc;
  }
  TempDir tmp;
};

TEST_F(Live, FreshnessEndsExactlySevenDaysAfterSaving) {
  // The middle entry has no id and is skipped alone, so two of three remain.
  const std::string body = R"({"generated":"g","saved":1000,"scripts":[{"id":50},{"name":"no id"},{"id":51}]})";
  write_cache(body);
  // Seven days are 7 * 86,400 = 604,800 seconds. At an age of 604,799 the list still counts; one
  // second later it is dropped together with its generated value.
  EXPECT_EQ(load_live_catalog(dir(), 1000 + 604'799).scripts.size(), 2u);
  EXPECT_EQ(load_live_catalog(dir(), 1000 + 604'799).generated, "g");
  EXPECT_TRUE(load_live_catalog(dir(), 1000 + 604'800).scripts.empty());
  EXPECT_TRUE(load_live_catalog(dir(), 1000 + 604'800).generated.empty());
  // The saved time is missing, negative, fractional or a string. The clock stands at 1,000,000,
  // more than 604,800, so even a value read as zero would be too old.
  for (const char* saved : {"", R"("saved":-5,)", R"("saved":1.5,)", R"("saved":"1000",)"}) {
    write_cache(std::string(R"({)") + saved + R"("scripts":[{"id":50}]})");
    EXPECT_TRUE(load_live_catalog(dir(), 1'000'000).scripts.empty()) << saved;
  }
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(load_live_catalog(tmp.path() / "missing", 10).scripts.empty());
}

TEST_F(Live, MergesByIdAndSurvivesARestart) {
  const CatalogDocument doc = builtin();
  std::uint64_t now = 5000;
  {
    // The block destroys this catalog before the second one is made, so the later checks rest on
    // the file alone. The clock reads now by reference.
    LiveCatalog catalog(dir(), doc, [&] { return now; });
    EXPECT_EQ(catalog.snapshot(), doc.scripts);
    CatalogScript fifth = entry(5, "live five", 7);
    // JSON has no way to write NaN, which is what makes this entry drop out after the restart.
    fifth.rating = std::nan("");
    // Counted against the live list: a built-in id is new to it.
    EXPECT_EQ(catalog.merge_scraped({entry(90, "n1"), fifth, entry(91, "n2")}), 3u);
    // Number 90 is already in the live list, so only 92 counts as new, but the new name of 90
    // still replaces the old one.
    EXPECT_EQ(catalog.merge_scraped({entry(92, "n3"), entry(90, "n1 again")}), 1u);
    const auto all = catalog.snapshot();
    // Six built-in entries plus 90, 91 and 92 make nine. The live number 5 takes the place of the
    // built-in one at index 4, and the others follow at the end in the order they first arrived.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[4].name, "live five");
    EXPECT_EQ(all[6].name, "n1 again");
    EXPECT_EQ(all[7].name, "n2");
    EXPECT_EQ(all[8].name, "n3");
    EXPECT_EQ(catalog.find(5)->name, "live five");
    EXPECT_FALSE(catalog.find(77));
    // The generated value is the clock's reading at the merge, as text.
    EXPECT_EQ(catalog.live().generated, "5000");
  }
  // The sum adds 604,799 to 5000, so the cache is read in the last second it still counts as
  // fresh.
  now += 604'799 - 5000 + 5000;  // still inside the window of the last save
  LiveCatalog again(dir(), doc, [&] { return now; });
  // The entry whose rating was not a number was written as null and is
  // skipped on reading; the others come back in order.
  const auto live = again.live();
  // Four entries were live before the restart: 90, 5, 91 and 92. Number 5 is the one missing now.
  ASSERT_EQ(live.scripts.size(), 3u);
  EXPECT_EQ(live.scripts[0].name, "n1 again");
  EXPECT_EQ(live.scripts[1].name, "n2");
  EXPECT_EQ(live.scripts[2].name, "n3");
}

TEST_F(Live, SaveIntoAnUncreatableFolderIsSilent) {
  // A plain file stands where the parent folder should be, so the cache cannot be written. The
  // merge must still work in memory: 6 + 1 = 7 entries.
  write_file(tmp.path() / "blocker", "x");
  const CatalogDocument doc = builtin();
  LiveCatalog catalog(tmp.path() / "blocker" / "userscripts", doc, [] { return std::uint64_t{10}; });
  EXPECT_EQ(catalog.merge_scraped({entry(90, "n1")}), 1u);
  EXPECT_EQ(catalog.snapshot().size(), 7u);
}

TEST_F(Live, SummaryCountsLiveEntriesWithNewIds) {
  const CatalogDocument doc = builtin();
  LiveCatalog catalog(dir(), doc, [] { return std::uint64_t{77}; });
  auto summary = catalog_summary_json(catalog);
  // Before any merge the summary describes the built-in list alone, including its generated value.
  EXPECT_EQ(summary, j(R"({"bundled":6,"catalogVersion":1,"count":6,"generated":"2024-01-01T00:00:00.000Z",
                           "live":false,"source":"Greasy Fork"})"));
  std::vector<CatalogScript> scraped;
  // Ids 1 to 3 repeat built-in ones and 100 to 106 are seven new ones, so the total becomes 6 + 7
  // = 13. After the merge, generated comes from the clock.
  for (std::uint64_t id = 1; id <= 3; ++id) scraped.push_back(entry(id, "x"));
  for (std::uint64_t id = 100; id < 107; ++id) scraped.push_back(entry(id, "x"));
  (void)catalog.merge_scraped(scraped);
  summary = catalog_summary_json(catalog);
  EXPECT_EQ(summary["count"], 13);
  EXPECT_EQ(summary["live"], true);
  EXPECT_EQ(summary["generated"], "77");
}

// Holds five entries chosen so that the sort orders meet ties and gaps: 2 and 3 share dates and
// daily installs, 3 and 5 share a rating, 1 and 5 have names that differ only in case, 2 has no
// rating, 4 no creation date and 5 no update date. Nothing is merged, so replies come from the
// built-in list alone.
class Query : public ::testing::Test {
 protected:
  Query() {
    auto add = [&](std::uint64_t id, std::string name, std::string desc, std::string author,
                   std::vector<std::string> tags, std::uint64_t total, std::uint64_t daily, double rating,
                   std::string created, std::string updated) {
      CatalogScript s = entry(id, std::move(name), total);
      s.description = std::move(desc);
      s.author = std::move(author);
      s.tags = std::move(tags);
      s.daily = daily;
      s.rating = rating;
      s.created = std::move(created);
      s.updated = std::move(updated);
      doc.scripts.push_back(std::move(s));
    };
    add(1, "Video Helper", "keys for players", "ann", {"youtube"}, 500, 5, 80, "2020-01-01", "2021-01-01");
    add(2, "Привет Мир", "описание", "боб", {"translate"}, 400, 50, std::nan(""), "2022-05-05", "2022-06-06");
    add(3, "video tools", "", "cid", {"download", "youtube"}, 300, 50, 95, "2022-05-05", "2022-06-06");
    add(4, "Forms", "Autosave", "dee", {"forms"}, 700, 1, 60, "", "2023-01-01");
    add(5, "VIDEO HELPER", "", "eve", {}, 100, 9, 95, "2019-01-01", "");
    catalog.emplace(tmp.path(), doc, [] { return std::uint64_t{1}; });
  }
  // Keeps the order of the reply, which the sorting tests depend on.
  std::vector<std::uint64_t> ids(const nlohmann::json& reply) {
    std::vector<std::uint64_t> out;
    for (const auto& item : reply["items"]) out.push_back(item["id"].get<std::uint64_t>());
    return out;
  }
  // The defaults ask for the first 40 entries by popularity with no script installed, so a test
  // names only what it changes.
  nlohmann::json q(std::string_view text, std::string_view sort = "popular", std::uint64_t offset = 0,
                   std::uint64_t limit = 40, std::vector<std::string> sources = {}) {
    return query_catalog(*catalog, sources, text, sort, offset, limit);
  }
  TempDir tmp;
  CatalogDocument doc;
  std::optional<LiveCatalog> catalog;
};

TEST_F(Query, FiltersByTextAndTopic) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> ids;
  };
  // Plain text is trimmed and looked for in name, description, author and tags, whatever its case.
  // The prefix "tag:" works only in small letters and switches to tags alone. What follows it is
  // not trimmed, so "tag: youtube" finds nothing, and an empty topic matches no entry rather than
  // all of them.
  const std::vector<Case> cases = {
      {"  video  ", {1, 3, 5}},
      {"AUTOSAVE", {4}},          // description
      {"Eve", {5}},               // author
      {"translate", {2}},         // a tag
      {"мир", {2}},               // Cyrillic, any case
      {"tag:YOUTUBE", {1, 3}},
      {"TAG:youtube", {}},        // prefix in capitals: plain text
      {"tag: youtube", {}},
      {"tag:", {}},
      {"nothing here", {}},
  };
  for (const auto& c : cases) {
    auto reply = q(c.text);
    auto got = ids(reply);
    // The expected ids are listed in rising order, while the reply is ordered by popularity.
    std::ranges::sort(got);
    EXPECT_EQ(got, c.ids) << c.text;
    EXPECT_EQ(reply["total"], c.ids.size()) << c.text;
  }
  // The reply carries the trimmed text, not what was typed.
  EXPECT_EQ(q("  video  ")["query"], "video");
}

TEST_F(Query, SortsByEachOrderWithItsTies) {
  struct Case {
    std::string sort;
    std::vector<std::uint64_t> ids;
  };
  // Ties go to the entry with more installs, except by name. For "daily", 2 and 3 both have 50, so
  // 2 with 400 installs precedes 3 with 300. For "rating", 3 and 5 both have 95 and 3 wins by 300
  // to 100, while 2, with no rating, comes last.
  const std::vector<Case> cases = {
      {"popular", {4, 1, 2, 3, 5}},
      {"Rating", {4, 1, 2, 3, 5}},  // unknown name: by installs
      {"new", {2, 3, 1, 5, 4}},     // equal dates: more installs first; no date last
      {"name", {4, 1, 5, 3, 2}},    // case-blind, equal names keep catalog order
      {"daily", {2, 3, 5, 1, 4}},
      {"updated", {4, 2, 3, 1, 5}},
      {"rating", {3, 5, 1, 4, 2}},
  };
  for (const auto& c : cases) {
    auto reply = q("", c.sort);
    EXPECT_EQ(ids(reply), c.ids) << c.sort;
    // An unknown sort name is returned as it was given, even though popularity was used.
    EXPECT_EQ(reply["sort"], c.sort);
  }
}

TEST_F(Query, PagesAndMarksInstalledEntries) {
  // The limit is held between 1 and 120: zero becomes 1 and 500 becomes 120.
  EXPECT_EQ(q("", "popular", 0, 0)["items"].size(), 1u);
  EXPECT_EQ(q("", "popular", 0, 0)["limit"], 1);
  EXPECT_EQ(q("", "popular", 0, 500)["limit"], 120);
  // An offset past the end gives an empty page but keeps the full total and the offset asked for.
  auto past = q("", "popular", 1000, 40);
  EXPECT_TRUE(past["items"].empty());
  EXPECT_EQ(past["total"], 5);
  EXPECT_EQ(past["offset"], 1000);
  // By popularity the order is 4, 1, 2, 3, 5, so skipping three leaves 3 and 5.
  EXPECT_EQ(ids(q("", "popular", 3, 40)), (std::vector<std::uint64_t>{3, 5}));
  // Only the first source yields a usable number, as a leading plus is accepted. The empty,
  // negative and trailing-letter forms and the other source are ignored, so 2 and 3 stay unmarked.
  auto marked = q("", "popular", 0, 40, {"greasyfork:+1", "greasyfork:", "greasyfork:-2", "url:x", "greasyfork:3x"});
  for (const auto& item : marked["items"]) EXPECT_EQ(item["installed"], item["id"] == 1) << item["id"];
  // A rating that is not a number reaches the reply as null.
  EXPECT_TRUE(q("Привет")["items"][0]["rating"].is_null());
  EXPECT_EQ(q("")["bundled"], 5);
}

TEST(CatalogSlug, FollowsTheNameRules) {
  // Only Latin letters and digits are kept, and whatever lies between them becomes one hyphen. The
  // length limit is 40: after 39 letters "b" the 40th character would be a hyphen, which is
  // dropped, leaving 39. A name with nothing usable becomes "script".
  const std::pair<std::string, std::string> cases[] = {
      {"Hello, World! 2", "hello-world-2"},
      {"Только кириллица", "script"},
      {std::string(60, 'A'), std::string(40, 'a')},
      {std::string(39, 'b') + " more", std::string(39, 'b')},
      {"  ...Leading", "leading"},
      {"", "script"},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(script_file_slug(name), slug) << name;
}

TEST(CatalogHtml, DecodesEntitiesOnce) {
  // The text is decoded in one pass, so "&amp;lt;" turns into "&lt;" and not into "<". Unknown
  // names, a surrogate such as D800 and a number above 10FFFF stay as written.
  const std::pair<std::string, std::string> cases[] = {
      {"a &amp;lt; b", "a &lt; b"},
      {"&#x41;&#X42;&#67;&#+68;", "ABCD"},
      {"&#xD800; &unknown; &", "&#xD800; &unknown; &"},
      {"&quot;&apos;&#39;&nbsp;&gt;", "\"'' >"},
      {"&#x110000;&;", "&#x110000;&;"},
      {"&thisisthirteen;", "&thisisthirteen;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_html_entities(in), out) << in;
  // The first of two equal attributes wins. The next two lines show that a value needs double
  // quotes and a closing one.
  EXPECT_EQ(html_attr_value(R"(<li data-x="a&amp;b" data-x="c">)", "data-x"), "a&b");
  EXPECT_FALSE(html_attr_value(R"(<li data-x='a'>)", "data-x"));
  EXPECT_FALSE(html_attr_value(R"(<li data-x="open)", "data-x"));
}

TEST(CatalogHtml, ScrapesCardsFromAListPage) {
  const std::string page = R"(<ol>
<li data-script-id="10" data-script-name="First &amp; best" data-script-authors='{}' data-script-version="1.2"
    data-script-total-installs="1000" data-script-daily-installs="+5" data-script-rating-score="87.5"
    data-script-created-date="2020-01-01" data-script-updated-date="2021-02-02"
    data-code-url="https://code.test/scripts/10/first.user.js">
  <a class="script-link" href="/en/scripts/10-first">First</a>
  <span class="script-description">  Does <b>one</b>   thing </span>
</li>
<li data-script-id="10" data-script-name="Duplicate"></li>
<li data-script-id="x1" data-script-name="Bad id"></li>
<li data-script-id="11"><a class="script-link" href="https://other.test/s/11">Linked <i>name</i></a>
  <p class="script-description">Second <em>text</em></p></li>
<li data-script-id="12"><span>no name at all</span></li>
</ol>)";
  auto cards = scrape_catalog_cards(page, "https://site.test", "https://code.test");
  // Of five list items two survive: the second repeats id 10, the third has an id that is no
  // number and the last has no name.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].id, 10u);
  EXPECT_EQ(cards[0].name, "First & best");
  EXPECT_EQ(cards[0].version, "1.2");
  EXPECT_EQ(cards[0].total, 1000u);
  // The plus sign the page puts before daily installs is accepted.
  EXPECT_EQ(cards[0].daily, 5u);
  EXPECT_EQ(cards[0].rating, 87.5);
  EXPECT_EQ(cards[0].created, "2020-01-01");
  EXPECT_EQ(cards[0].code_url, "https://code.test/scripts/10/first.user.js");
  // A relative link gets the site's address in front; the absolute one of card 11 below is kept as
  // it is.
  EXPECT_EQ(cards[0].url, "https://site.test/en/scripts/10-first");
  EXPECT_TRUE(cards[0].description.empty());  // a span holds no description
  EXPECT_EQ(cards[1].id, 11u);
  // Without a name attribute the link's text is used, with its inner tags removed.
  EXPECT_EQ(cards[1].name, "Linked name");
  EXPECT_EQ(cards[1].description, "Second text");
  EXPECT_EQ(cards[1].url, "https://other.test/s/11");
  // Without a code address one is built from the code host and the id.
  EXPECT_EQ(cards[1].code_url, "https://code.test/scripts/11/script.user.js");
  EXPECT_EQ(cards[1].total, 0u);

  // The authors come as a JSON object inside an escaped attribute, so entities must be decoded
  // before parsing. Zed is written first, yet the result starts with Amy.
  const std::string authors = R"(<li data-script-id="5" data-script-name="A" )"
                              R"(data-script-authors="{&quot;2&quot;:&quot;Zed&quot;,&quot;1&quot;:&quot;Amy&quot;}"></li>)";
  EXPECT_EQ(scrape_catalog_cards(authors, "https://s", "https://c")[0].author, "Amy, Zed");
  EXPECT_EQ(scrape_catalog_cards(authors, "https://s", "https://c")[0].url, "https://s/en/scripts/5");
}

// GTK puts the process into the user's locale, where the decimal mark is a
// comma: a rating from the site must read the same there.
TEST(CatalogHtml, RatingsReadTheSameUnderARussianLocale) {
  // setlocale returns a pointer to text that a later call may overwrite, so the old name is copied
  // before the change.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed (scripts/install-deps.sh)";
  // A parser that follows the locale would stop at the point in "92.5" and accept "92,5"; the two
  // cards catch both mistakes.
  const std::string page = R"(<li data-script-id="7" data-script-name="R" data-script-rating-score="92.5"></li>)"
                           R"(<li data-script-id="8" data-script-name="S" data-script-rating-score="92,5"></li>)";
  auto cards = scrape_catalog_cards(page, "https://s", "https://c");
  // The locale belongs to the whole process, so it is restored before the first check that could
  // end the test.
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].rating, 92.5);
  EXPECT_EQ(cards[1].rating, 0.0);  // not the web's form: no rating
}

// admit returns nothing when the refresh may go ahead and the refusal text otherwise. After 10
// seconds 120 - 10 = 110 remain. After 119.999 seconds the last millisecond is rounded up to 1. At
// exactly 120 seconds it lets the next one through, so the refused attempts in between did not
// restart the wait.
TEST(CatalogRefresh, LimiterLetsOneThroughPer120Seconds) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  CatalogRefreshLimiter limiter([&] { return now; });
  EXPECT_FALSE(limiter.admit());
  now += std::chrono::seconds(10);
  EXPECT_EQ(limiter.admit(), "Каталог уже обновлялся. Повторить можно через 110 с.");
  now += std::chrono::milliseconds(109'999);
  EXPECT_EQ(limiter.admit(), "Каталог уже обновлялся. Повторить можно через 1 с.");
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(limiter.admit());
}

TEST(CatalogRefresh, QueryIsEncodedByteByByte) {
  // Outer spaces are trimmed, an inner one becomes a plus, and "ц" is written as its two UTF-8
  // bytes, D1 86. A blank query leaves the parameter out altogether.
  EXPECT_EQ(catalog_list_url("https://s", " a b/ц "), "https://s/en/scripts?q=a+b%2F%D1%86&sort=total_installs");
  EXPECT_EQ(catalog_list_url("https://s", "  "), "https://s/en/scripts?sort=total_installs");
}

// The refresh against a local stand-in of the site, through the real HTTP
// client.
class RefreshSite : public ::testing::Test {
 protected:
  // The handler reads page and status anew for each request, so a test can change them between
  // refreshes. The port has to be bound before the endpoints are built from it.
  void SetUp() override {
    server.Get("/en/scripts", [this](const httplib::Request& req, httplib::Response& res) {
      last_query = req.has_param("q") ? req.get_param_value("q") : "";
      res.status = status;
      res.set_content(page, "text/html; charset=utf-8");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = lumra::testing::serve_in_background(server);
    endpoints.site = "http://127.0.0.1:" + std::to_string(port);
    endpoints.code_host = endpoints.site;
  }
  void TearDown() override {
    // Stopping the server ends the loop the thread runs in; only then can the join return.
    server.stop();
    thread.join();
  }
  std::expected<std::uint64_t, std::string> refresh(LiveCatalog& catalog, std::string_view query = "") {
    CatalogRefreshLimiter limiter;  // a fresh one: every call is let through
    return refresh_catalog(catalog, limiter, fetch_catalog_any_scheme, endpoints, query);
  }
  // The least the scraper accepts: an id and a name. The other fields are left empty or built from
  // the id.
  static std::string card(int id) {
    return "<li data-script-id=\"" + std::to_string(id) + "\" data-script-name=\"S" + std::to_string(id) + "\"></li>";
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  CatalogEndpoints endpoints;
  std::string page;
  int status = 200;
  std::string last_query;
  TempDir tmp;
};

TEST_F(RefreshSite, MergesCardsAndRefusesBlockedPages) {
  CatalogDocument doc;
  doc.scripts = {entry(1, "b1")};
  LiveCatalog catalog(tmp.path(), doc, [] { return std::uint64_t{100}; });
  page = card(1) + card(20) + card(21);
  EXPECT_EQ(refresh(catalog, "два слова"), 3u);  // counted against the live list only
  EXPECT_EQ(last_query, "два слова");
  // Numbers 20 and 21 are already live, so only 22, 23 and 24 count. With number 1 in both lists
  // the snapshot holds 1 and 20 to 24, six entries.
  page = card(20) + card(21) + card(22) + card(23) + card(24);
  EXPECT_EQ(refresh(catalog), 3u);
  EXPECT_EQ(catalog.snapshot().size(), 6u);

  // The title alone marks a blocked page, in any case of letters; the card beside it must not be
  // merged.
  page = "<title>JUST A MOMENT...</title>" + card(30);
  EXPECT_EQ(refresh(catalog).error(), "Greasy Fork закрыт проверкой Cloudflare. Встроенный каталог остался доступен.");
  page = "<p>no cards</p>";
  EXPECT_EQ(refresh(catalog).error(),
            "На странице Greasy Fork не нашлось карточек скриптов. Встроенный каталог не изменён.");
  page = card(40);
  // Status 503 is reported as a block even though the page holds a card, while 404 below gets the
  // general message.
  status = 503;
  EXPECT_EQ(refresh(catalog).error(), "Greasy Fork закрыт проверкой Cloudflare (HTTP 503). Показан встроенный каталог.");
  status = 404;
  EXPECT_EQ(refresh(catalog).error(), "Greasy Fork ответил кодом 404.");
  // The status has to be back at 200, or the refresh would fail on it before the encoding is
  // looked at.
  status = 200;
  // The bytes FF and FE occur nowhere in valid UTF-8.
  page = std::string("\xff\xfe") + card(41);
  EXPECT_EQ(refresh(catalog).error(), "Ответ Greasy Fork не в UTF-8.");
  EXPECT_EQ(catalog.snapshot().size(), 6u);  // failures leave the list alone
}

TEST_F(RefreshSite, FetchRefusesPlainAddressesAndOverlongBodies) {
  // fetch_catalog takes only https addresses, which is why the fixture refreshes through the other
  // function.
  EXPECT_EQ(fetch_catalog("http://127.0.0.1:" + std::to_string(port) + "/en/scripts", 100, 5).error(),
            "Разрешены только https-адреса.");
  page = std::string(100, 'a');
  const std::string url = endpoints.site + "/en/scripts";
  // A body of exactly the allowed 100 bytes is returned whole.
  EXPECT_EQ(fetch_catalog_any_scheme(url, 100, 10), page);
  EXPECT_FALSE(fetch_catalog_any_scheme(url, 99, 10));  // cut at the limit: a failure, never a shorter text
}

}  // namespace
}  // namespace lumra::userscripts
