/*
 * Checks how normalize_store repairs a loaded profile: it trims, cuts, clamps, drops, sorts and
 * deduplicates values, and rewrites old address schemes. Tests start from default_store(), spoil a
 * few fields and compare the outcome. Every store goes through normalized(), which runs the repair
 * twice, so each of these cases also proves that a repaired store stays as it is at the next run.
 * Tables of cases cover the single settings, and the last test feeds in pseudo-random stores for
 * which stability is the one thing checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/normalize.hpp"
#include "storage/normalize_inputs.hpp"

namespace lumra::storage {
namespace {

// Normalises, then checks that a second run changes nothing.
Store normalized(Store store) {
  normalize_store(store);
  // Copied after the first run, so the comparison is between run one and run two. Comparing with
  // the input would fail for any store that needed repair.
  Store again = store;
  normalize_store(again);
  EXPECT_EQ(again, store) << "a second run must change nothing";
  return store;
}

SessionTab tab(std::string url, std::string group = "") {
  SessionTab t;
  t.url = std::move(url);
  t.group = std::move(group);
  return t;
}

// The other tests change a few fields of this store, so it has to be a fixed point itself;
// otherwise their results would mix in repairs they didn't ask for.
TEST(Normalize, DefaultStoreIsAlreadyNormal) {
  EXPECT_EQ(normalized(default_store()), default_store());
}

TEST(Normalize, VersionIsRaisedButNeverLowered) {
  // 3 is a floor and not a target: 0 and 2 rise to it, while 9, as a later program might write, is
  // kept.
  for (auto [in, out] : {std::pair{0u, 3u}, {2u, 3u}, {3u, 3u}, {9u, 9u}}) {
    Store s = default_store();
    s.version = in;
    EXPECT_EQ(normalized(s).version, out);
  }
}

// A scheme is replaced at the very start of the text and in exact lower case, with or without
// slashes after the colon. Capitals and a match further along are left alone. The second half
// shows that the store-wide run reaches the homepage, history, bookmarks, session, workspace tabs
// and saved sets.
TEST(Normalize, LegacySchemesAreRewrittenEverywhere) {
  EXPECT_EQ(rewrite_legacy_scheme("fenik://newtab"), "lumra://newtab");
  EXPECT_EQ(rewrite_legacy_scheme("fenik:x"), "lumra:x");
  EXPECT_EQ(rewrite_legacy_scheme("tannerwolde://search?q=1"), "lumra://search?q=1");
  EXPECT_EQ(rewrite_legacy_scheme("FENIK://x"), "FENIK://x");
  EXPECT_EQ(rewrite_legacy_scheme("https://fenik.example/fenik://"), "https://fenik.example/fenik://");

  Store s = default_store();
  s.settings.homepage = "fenik://newtab";
  s.history = {{"fenik://history", "h", 1}};
  s.bookmarks = {{"tannerwolde://b", "b"}};
  s.session = {tab("fenik:s")};
  s.workspaces = {{1, "w", "star", {tab("fenik://w")}, 0}};
  s.saved_sets = {{"set", {tab("tannerwolde://x")}, 0}};
  Store n = normalized(s);
  EXPECT_EQ(n.settings.homepage, "lumra://newtab");
  EXPECT_EQ(n.history[0].url, "lumra://history");
  EXPECT_EQ(n.bookmarks[0].url, "lumra://b");
  EXPECT_EQ(n.session[0].url, "lumra:s");
  EXPECT_EQ(n.workspaces[0].tabs[0].url, "lumra://w");
  EXPECT_EQ(n.saved_sets[0].tabs[0].url, "lumra://x");
}

TEST(Normalize, SiteRules) {
  Store s = default_store();
  // Hosts are lower-cased and lose their trailing dot before they are compared, so "Intranet." and
  // "intranet" are the same and the first one's flags stay. The last number keeps its low four
  // bits: 255 becomes 15 and 16 becomes 0, where a clamp would have made both 15. The result is
  // sorted by host, which puts b.test first.
  s.site_rules = {{"Intranet.", false, true, 255}, {"intranet", true, false, std::nullopt}, {"in tranet", true, true, {}},
                  {"a/b", true, true, {}}, {"...", true, true, 3}, {"b.test", true, true, 16}};
  Store n = normalized(s);
  ASSERT_EQ(n.site_rules.size(), 2u) << "a host of dots only ends empty and is dropped";
  EXPECT_EQ(n.site_rules[0], (SiteRule{"b.test", true, true, 0}));
  EXPECT_EQ(n.site_rules[1], (SiteRule{"intranet", false, true, 15})) << "the first of equal hosts stays";
  // Dots alone pass this check, so the host has to be tested for emptiness again once its dots are
  // stripped. A no-break space counts as a blank.
  EXPECT_TRUE(is_slashless_token("..."));
  EXPECT_FALSE(is_slashless_token(""));
  EXPECT_FALSE(is_slashless_token(std::string(256, 'a')));
  EXPECT_FALSE(is_slashless_token("a\u00a0b"));
}

TEST(Normalize, WorkspacesAndTheActiveOne) {
  Store s = default_store();
  // The entry with id 0 and the one with a blank name are dropped, which leaves three. Equal ids
  // are not merged: both entries numbered 5 stay. Icon names are matched by exact case, so "Work"
  // falls back to "star", and the tab without an address goes.
  s.workspaces = {{0, "zero", "work", {}, 0},
                  {5, "  Пять  ", "Work", {tab(""), tab("https://a", "  группа  ")}, 9},
                  {5, "again", "globe", {}, 0},
                  {7, "   ", "home", {}, 0},
                  {8, std::string(50, 'x'), "study", {}, 0}};
  // No kept workspace has id 0, so the active one is cleared. With 5, set further down on the same
  // unrepaired store, it has a match and stays.
  s.workspace_active = 0;
  Store n = normalized(s);
  ASSERT_EQ(n.workspaces.size(), 3u);
  EXPECT_EQ(n.workspaces[0].name, "Пять");
  EXPECT_EQ(n.workspaces[0].icon, "star");
  ASSERT_EQ(n.workspaces[0].tabs.size(), 1u);
  EXPECT_EQ(n.workspaces[0].tabs[0].group, "группа");
  EXPECT_EQ(n.workspaces[0].active, 9u) << "not checked";
  EXPECT_EQ(n.workspaces[1].icon, "globe");
  EXPECT_EQ(n.workspaces[2].name, std::string(40, 'x'));
  EXPECT_EQ(n.workspace_active, std::nullopt);

  s.workspace_active = 5;
  EXPECT_EQ(normalized(s).workspace_active, 5u);
}

TEST(Normalize, HomepageAndProfileColours) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto [in, out] : {Case{"", "lumra://newtab"}, Case{"   ", "lumra://newtab"}, Case{"word", "lumra://newtab"},
                         Case{"a b.c", "lumra://newtab"}, Case{"example.org", "https://example.org"},
                         Case{" http://x.test/ ", "http://x.test/"}, Case{"HTTPS://A.TEST", "https://HTTPS://A.TEST"},
                         Case{"file:///tmp/a", "file:///tmp/a"}}) {
    Store s = default_store();
    s.settings.homepage = in;
    EXPECT_EQ(normalized(s).settings.homepage, out) << in;
  }

  Store s = default_store();
  // A bad name or colour drops the whole entry; nothing is repaired. Names may hold letters beyond
  // ASCII but no blanks, and 61 characters are too many. A colour is # and exactly six hex digits,
  // and its case is kept, unlike the accent setting's.
  s.profile_colors = {{"Работа_1", "#A1b2C3"}, {"default", "red"}, {"with space", "#000000"},
                      {"", "#000000"}, {std::string(61, 'a'), "#000000"}, {"ok-2", "#0000001"}, {"x", "#12345g"}};
  Store n = normalized(s);
  ASSERT_EQ(n.profile_colors.size(), 1u);
  EXPECT_EQ(n.profile_colors.at("Работа_1"), "#A1b2C3");
}

TEST(Normalize, MemorySaverSettings) {
  struct Case {
    bool saver;
    const char* mode;
    std::uint32_t freeze, discard;
    bool saver_out;
    const char* mode_out;
    std::uint32_t freeze_out, discard_out;
  };
  // Freeze is held between 1 and 1440, and discard may not be below freeze. The rows fit a discard
  // of 0 being read as 10 first: 0 and 0 give 1 and 10, 30 and 0 give 30 and 30, while 5 and 3
  // give 5 and 5. The switch and the mode must agree, so "off" on either side turns both off and
  // keeps the minutes. An unknown mode such as "OFF" becomes "balanced".
  const Case cases[] = {
      {true, "balanced", 0, 0, true, "balanced", 1, 10},
      {true, "custom", 30, 0, true, "custom", 30, 30},
      {true, "max", 2000, 5, true, "max", 1440, 1440},
      {true, "custom", 5, 3, true, "custom", 5, 5},
      {true, "off", 5, 30, false, "off", 5, 30},
      {false, "max", 5, 30, false, "off", 5, 30},
      {true, "OFF", 5, 30, true, "balanced", 5, 30},
  };
  for (const Case& c : cases) {
    Store s = default_store();
    s.settings.memory_saver = c.saver;
    s.settings.memory_saver_mode = c.mode;
    s.settings.freeze_minutes = c.freeze;
    s.settings.discard_minutes = c.discard;
    // Binding a reference to a member of the returned store keeps the whole temporary alive until
    // the end of the loop body.
    const auto& n = normalized(s).settings;
    EXPECT_EQ(n.memory_saver, c.saver_out) << c.mode;
    EXPECT_EQ(n.memory_saver_mode, c.mode_out) << c.mode;
    EXPECT_EQ(n.freeze_minutes, c.freeze_out) << c.mode;
    EXPECT_EQ(n.discard_minutes, c.discard_out) << c.mode;
  }
}

TEST(Normalize, NumericSettingClamps) {
  struct Case {
    // A pointer to member lets one table drive many fields. Each row changes a single field of a
    // fresh store.
    std::uint32_t settings::Settings::*member;
    std::uint32_t in, out;
    const char* what;
  };
  // For the password lock and the memory limit, 0 has a meaning of its own and must skip the lower
  // bound: a limit of 100 rises to 256, but 0 stays 0. For pressure and minimize, 0 is simply too
  // small and is raised to 3 and 1.
  const Case cases[] = {
      {&settings::Settings::idle_minutes, 241, 240, "idle"},
      {&settings::Settings::memory_pressure_pct, 3, 3, "pressure 3"},
      {&settings::Settings::memory_pressure_pct, 0, 3, "pressure 0"},
      {&settings::Settings::memory_pressure_pct, 51, 50, "pressure 51"},
      {&settings::Settings::max_active_tabs, 300, 200, "tabs"},
      {&settings::Settings::energy_threshold_pct, 5, 5, "energy 5"},
      {&settings::Settings::energy_threshold_pct, 1, 5, "energy 1"},
      {&settings::Settings::energy_threshold_pct, 90, 50, "energy 90"},
      {&settings::Settings::minimize_minutes, 0, 1, "minimize 0"},
      {&settings::Settings::minimize_minutes, 121, 120, "minimize 121"},
      {&settings::Settings::password_autolock_min, 0, 0, "autolock 0 = never"},
      {&settings::Settings::password_autolock_min, 500, 120, "autolock"},
      {&settings::Settings::ram_limit_mb, 0, 0, "ram 0 = no limit"},
      {&settings::Settings::ram_limit_mb, 100, 256, "ram 100"},
      {&settings::Settings::ram_limit_mb, 20000, 16384, "ram 20000"},
      {&settings::Settings::ui_opacity, 10, 60, "sanitiser runs too"},
  };
  for (const Case& c : cases) {
    Store s = default_store();
    s.settings.*c.member = c.in;
    EXPECT_EQ(normalized(s).settings.*c.member, c.out) << c.what;
  }
}

TEST(Normalize, TextSettings) {
  struct Case {
    std::string settings::Settings::*member;
    const char* in;
    const char* out;
  };
  // Fixed choices are compared by exact case, and an unknown one falls back to a default, so
  // "Light" ends as "dark". Language and rules address are trimmed before they are checked. A
  // refused rules address becomes empty, and the accent is lower-cased.
  const Case cases[] = {
      {&settings::Settings::window_mode, "fullscreen", "fullscreen"},
      {&settings::Settings::window_mode, "Maximized", "normal"},
      {&settings::Settings::theme, "Light", "dark"},
      {&settings::Settings::minimize_mode, "save", "save"},
      {&settings::Settings::minimize_mode, "later", "instant"},
      {&settings::Settings::translate_lang, " en-US ", "en-US"},
      {&settings::Settings::translate_lang, "e", "ru"},
      {&settings::Settings::translate_lang, "en_US", "ru"},
      {&settings::Settings::adblock_rules_url, "  https://rules.test/a.json ", "https://rules.test/a.json"},
      {&settings::Settings::adblock_rules_url, "ftp://rules.test/a.json", ""},
      {&settings::Settings::adblock_rules_url, "HTTPS://rules.test", ""},
      {&settings::Settings::accent, "#ABCDEF", "#abcdef"},
  };
  for (const Case& c : cases) {
    Store s = default_store();
    s.settings.*c.member = c.in;
    EXPECT_EQ(normalized(s).settings.*c.member, c.out) << c.in;
  }
}

TEST(Normalize, SearchEngineMigratesOnce) {
  struct Case {
    const char* engine;
    bool migrated;
    const char* out;
  };
  // The flag makes the move from ddg to google happen once, so a user who picks ddg afterwards
  // keeps it. An unmigrated "bing" becomes ddg and must stop there: neither the same run nor the
  // next may carry it on to google.
  for (auto [engine, migrated, out] : {Case{"ddg", false, "google"}, Case{"ddg", true, "ddg"},
                                       Case{"bing", false, "ddg"}, Case{"own", false, "own"}}) {
    Store s = default_store();
    s.settings.search_engine = engine;
    s.settings.search_engine_migrated = migrated;
    const auto& n = normalized(s).settings;
    EXPECT_EQ(n.search_engine, out) << engine;
    EXPECT_TRUE(n.search_engine_migrated);
  }
}

TEST(Normalize, HostListsAreCleanedSortedAndCapped) {
  // Each entry is cut down to a host before sorting, so " a.test. " equals "a.test" and one of
  // them goes, as do the empty and the blank-containing entries. "[" sorts before the small
  // letters, which puts the IPv6 address first.
  std::vector<std::string> hosts = {"https://B.test/path", "a.test", " a.test. ", "", "bad host", "ftp://x.test",
                                    "ünï.test", "[::1]:8080"};
  normalize_host_list(hosts);
  // "ftp://x.test" is read as the host "ftp" followed by an empty port; an
  // international name is kept in its ASCII form.
  EXPECT_EQ(hosts, (std::vector<std::string>{"[::1]:8080", "a.test", "b.test", "ftp", "xn--n-nga1b.test"}));

  Store s = default_store();
  // Starting at 1000 gives every number four digits, so text order equals number order and the 200
  // kept are h1000 to h1199.
  for (int i = 0; i < 250; ++i) s.settings.ms_fast.push_back("h" + std::to_string(1000 + i) + ".test");
  s.settings.ms_exceptions = {"z.test", "z.test"};
  const auto& n = normalized(s).settings;
  EXPECT_EQ(n.ms_fast.size(), 200u);
  EXPECT_EQ(n.ms_fast.front(), "h1000.test");
  EXPECT_EQ(n.ms_exceptions, (std::vector<std::string>{"z.test"}));
}

settings::ThemeProfile theme_named(std::string name) {
  settings::ThemeProfile t;
  t.name = std::move(name);
  return t;
}

TEST(Normalize, ThemesAreRepairedSortedAndDeduplicated) {
  Store s = default_store();
  auto bad = theme_named("  Bad  ");
  bad.theme = "Dark";
  bad.accent = "#ABCDEF";
  bad.ui_opacity = 10;
  bad.ui_blur = 99;
  bad.ui_radius = 40;
  bad.wallpaper = "beach";
  bad.version = 7;
  // Names are trimmed and sorted by plain character order, capitals first: Bad, Dark, Light, dark.
  // Duplicates are then looked for among neighbours, ignoring case, so Light keeps Dark and dark
  // apart. Work and WORK end up side by side, and one of them goes.
  s.themes = {theme_named("dark"), theme_named("Light"), theme_named("Dark"), theme_named("   "), bad};
  Store n = normalized(s);
  ASSERT_EQ(n.themes.size(), 4u);
  EXPECT_EQ(n.themes[0].name, "Bad");
  EXPECT_EQ(n.themes[0].theme, "dark");
  EXPECT_EQ(n.themes[0].accent, "#abcdef");
  EXPECT_EQ(n.themes[0].ui_opacity, 60u);
  EXPECT_EQ(n.themes[0].ui_blur, 24u);
  EXPECT_EQ(n.themes[0].ui_radius, 18u);
  EXPECT_EQ(n.themes[0].wallpaper, "none");
  // Unlike the other fields of this theme, the version has no range and passes through.
  EXPECT_EQ(n.themes[0].version, 7u);
  EXPECT_EQ(n.themes[1].name, "Dark");
  EXPECT_EQ(n.themes[2].name, "Light");
  EXPECT_EQ(n.themes[3].name, "dark") << "case-equal names that are not neighbours all stay";

  s.themes = {theme_named("Work"), theme_named("WORK")};
  EXPECT_EQ(normalized(s).themes.size(), 1u);
}

TEST(Normalize, SavedSets) {
  Store s = default_store();
  // The two names are equal in lower case, so sorting has to keep their list order for the first
  // to win. The blank name is dropped.
  s.saved_sets = {{"work", {tab("https://b")}, 2}, {"Work", {tab("https://a", " g "), tab("")}, 1}, {"  ", {}, 0}};
  Store n = normalized(s);
  ASSERT_EQ(n.saved_sets.size(), 1u);
  EXPECT_EQ(n.saved_sets[0].name, "work") << "the first of the case-equal neighbours";

  // By raw character order the capitalised Cyrillic name would come first; in lower case the
  // second letters decide, and the order turns round.
  s.saved_sets = {{"Ярлык", {}, 0}, {"яблоко", {}, 0}, {"Zeta", {tab("https://a", " g "), tab("")}, 0}};
  n = normalized(s);
  ASSERT_EQ(n.saved_sets.size(), 3u);
  EXPECT_EQ(n.saved_sets[0].name, "Zeta");
  EXPECT_EQ(n.saved_sets[0].tabs.size(), 1u);
  EXPECT_EQ(n.saved_sets[0].tabs[0].group, "g");
  EXPECT_EQ(n.saved_sets[1].name, "яблоко") << "sorted by full lower case";
  EXPECT_EQ(n.saved_sets[2].name, "Ярлык");

  s.saved_sets.clear();
  // Added from 1149 down to 1000, so the cut to 100 has to follow the sort. Cutting first would
  // keep 1050 to 1149.
  for (int i = 149; i >= 0; --i) s.saved_sets.push_back({"set " + std::to_string(1000 + i), {}, 0});
  n = normalized(s);
  ASSERT_EQ(n.saved_sets.size(), 100u);
  EXPECT_EQ(n.saved_sets.front().name, "set 1000");
  EXPECT_EQ(n.saved_sets.back().name, "set 1099");
}

TEST(Normalize, SessionTabs) {
  Store s = default_store();
  // The group is trimmed before it is cut to 24, so the leading blanks don't use up room.
  s.session = {tab(""), tab("https://a", "  " + std::string(30, 'g') + "  ")};
  s.session_active = 5;
  Store n = normalized(s);
  ASSERT_EQ(n.session.size(), 1u);
  EXPECT_EQ(n.session[0].group, std::string(24, 'g'));
  EXPECT_EQ(n.session_active, 5u) << "left to the load step";
}

TEST(Normalize, AiHistory) {
  Store s = default_store();
  for (int i = 0; i < 45; ++i) {
    s.ai_history.push_back({i % 2 ? "assistant" : "user", "m" + std::to_string(i)});
  }
  // These two go first, leaving 43 messages, and the last 40 of those begin at m3. Cutting to 40
  // before dropping them would leave 38.
  s.ai_history[10].role = "system";
  s.ai_history[11].content = " \n ";
  s.ai_history[44].content = "  " + std::string(24010, 'x');
  Store n = normalized(s);
  ASSERT_EQ(n.ai_history.size(), 40u);
  EXPECT_EQ(n.ai_history.front().content, "m3");
  EXPECT_EQ(n.ai_history.back().content.size(), 24000u);
  EXPECT_TRUE(n.ai_history.back().content.starts_with("  x")) << "the kept text is not trimmed";

  // The limit counts characters, not bytes: the two-byte letter is number 24000 and stays whole,
  // and the "b" after it is cut.
  s.ai_history = {{"user", std::string(23999, 'a') + "ж" + "b"}};
  EXPECT_EQ(normalized(s).ai_history[0].content, std::string(23999, 'a') + "ж");
}

TEST(Normalize, CutsThatEndOnABlankAreStableAtTheNextLoad) {
  Store s = default_store();
  // Cutting at 24 leaves 23 letters and a blank. The blank has to be trimmed after the cut, or the
  // second run would shorten the group again. The set name does the same at its limit of 40.
  const std::string group = std::string(23, 'g') + " tail";
  s.session = {tab("https://a", group)};
  s.saved_sets = {{std::string(39, 'n') + " tail", {}, 0}};
  // 24000 blanks fill the limit, so the cut removes "late" and nothing but blanks is left. The
  // test for blank content therefore has to follow the cut.
  s.ai_history = {{"user", std::string(24000, ' ') + "late"}, {"assistant", "ok"}};
  Store n = normalized(s);
  EXPECT_EQ(n.session[0].group, std::string(23, 'g'));
  EXPECT_EQ(n.saved_sets[0].name, std::string(39, 'n'));
  ASSERT_EQ(n.ai_history.size(), 1u) << "blank once cut";
  EXPECT_EQ(n.ai_history[0].content, "ok");
}

TEST(Normalize, ShortcutsLastCleanAndHistoryContentAreLeftAlone) {
  Store s = default_store();
  s.shortcuts = {{"", ""}, {"x", "not a url"}};
  s.last_clean = 123;
  // An empty address and a time of 0 are kept. The scheme rewrite does reach history, but it finds
  // nothing to change here.
  s.history = {{"", "", 0}};
  Store n = normalized(s);
  EXPECT_EQ(n.shortcuts, s.shortcuts);
  EXPECT_EQ(n.last_clean, 123u);
  EXPECT_EQ(n.history, s.history);
}

// Stores built from awkward pieces: every one must be stable after one run.
TEST(Normalize, MessyStoresSettleInOneRun) {
  const std::vector<std::string> texts = {"", " ", "  Work ", "work", "WORK", "Ярлык", "ярлык", "fenik://x",
                                          "tannerwolde://y", "a.test.", "A.TEST", "...", "a b", "x/y",
                                          std::string(41, 'z') + " ", "\t", "Σ", "σ", "ς", "İ", "i̇",
                                          "https://h.test/p", "[::1]:1", "ünï", "\u00a0pad\u00a0"};
  // A fixed seed brings the same stores back on a rerun, so a failure can be repeated.
  std::uint64_t seed = 42;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Unsigned overflow wraps, which this kind of generator relies on. Its low bits repeat after
    // very few steps, and the lowest would simply alternate, so the top 31 bits are used for the
    // small remainders taken below.
    return static_cast<std::size_t>(seed >> 33);
  };
  // One time in three a second piece is joined on, which gives blanks, dots and schemes in the
  // middle of a text.
  auto text = [&] { return texts[next() % texts.size()] + (next() % 3 == 0 ? texts[next() % texts.size()] : ""); };
  for (int round = 0; round < 300; ++round) {
    Store s = default_store();
    s.version = static_cast<std::uint32_t>(next() % 5);
    for (int i = 0; i < 6; ++i) {
      s.site_rules.push_back({text(), next() % 2 == 0, true, std::uint8_t(next() % 256)});
      // Six workspaces share the ids 0 to 3, so each round has at least two equal ids.
      s.workspaces.push_back({next() % 4, text(), text(), {tab(text(), text())}, 0});
      s.themes.push_back(theme_named(text()));
      s.themes.back().accent = text();
      s.saved_sets.push_back({text(), {tab(text(), text())}, 0});
      s.ai_history.push_back({next() % 2 ? "user" : "assistant", text()});
      s.session.push_back(tab(text(), text()));
      s.profile_colors[text()] = next() % 2 ? "#A0b1C2" : text();
      s.settings.ms_fast.push_back(text());
    }
    s.workspace_active = next() % 4;
    s.settings.homepage = text();
    s.settings.translate_lang = text();
    s.settings.adblock_rules_url = text();
    s.settings.memory_saver = next() % 2 == 0;
    s.settings.memory_saver_mode = next() % 2 ? "off" : text();
    // Values reach 2999, well past the limit of 1440, and discard is drawn separately, so it often
    // falls below freeze.
    s.settings.freeze_minutes = static_cast<std::uint32_t>(next() % 3000);
    s.settings.discard_minutes = static_cast<std::uint32_t>(next() % 3000);
    (void)normalized(s);
  }
}

}  // namespace
}  // namespace lumra::storage
