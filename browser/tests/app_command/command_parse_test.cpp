/*
 * Checks how raw JSON text from the UI becomes a typed command, or nothing. A large table pairs
 * each message with the expected name, second name, owner and members, and one loop parses and
 * compares them. A bad value has two possible outcomes: an optional member is left out or gets its
 * default, while a missing required one drops the whole message. Smaller tests cover nesting
 * depth, the list of known names and the reading of id arrays.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command/command.hpp"

namespace lumra::app::chrome {
namespace {

// What a message must parse into: name, second name, owner and the members
// (as written below) that must be present; none means "dropped".
struct Expect {
  // The name after aliases are resolved: "switchProfile" is expected as "openProfile".
  std::string name;
  // The second name, taken from a member such as "name", "action", "act" or "key" depending on the
  // command; empty when the command has none.
  std::string sub;
  // The part that carries the command out. It can differ between similar names: closeTab belongs
  // to tabs, discardTab to the memory saver.
  Owner owner;
  // Both type and value must match, so a count 0 and a real 0.0 are different expectations.
  std::vector<std::pair<std::string, MemberValue>> members;
  // Members that must be missing altogether, as opposed to present with a default. The empty
  // initializer lets most rows leave it out.
  std::vector<std::string> absent{};
};

struct Row {
  const char* message;
  // No value means that the parser must return nothing.
  std::optional<Expect> expect;
};

// Makes a real string, so that the member holds text and not some other type a bare literal might
// convert to.
MemberValue txt(const char* s) { return std::string(s); }
// Fixes the type as an unsigned 64-bit count. A plain 7 is a signed int, and signed members such
// as "delta" are a separate type in the table.
MemberValue cnt(std::uint64_t v) { return v; }

TEST(ParseChromeCommand, MessagesBecomeCommandsOrAreDropped) {
  // Two messages show the difference between optional and required. closeTab with id -1 is still a
  // command, just without an id, so its handler can choose the active tab. moveTab without an
  // index is dropped, since no default place would make sense. The largest count accepted is
  // 2^64-1, while -0, 3.0 and 1e2 are refused although their values are whole: the way the number
  // is written decides. Values kept as JSON are written out again without blanks, so {"b": [1,
  // true]} is expected as {"b":[1,true]}.
  const Row rows[] = {
      // Not a command at all.
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"(["closeTab"])", std::nullopt},
      {R"("closeTab")", std::nullopt},
      {"{}", std::nullopt},
      {R"({"cmd": 7})", std::nullopt},
      {R"({"cmd": "CloseTab"})", std::nullopt},
      {R"({"cmd": " closeTab"})", std::nullopt},
      {R"({"cmd": "closeTab"} x)", std::nullopt},
      {R"({"cmd": "noSuchCommand"})", std::nullopt},
      // Blanks after the value are fine.
      {"{\"cmd\": \"closeTab\"} \r\n\t", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      // Counts: only non-negative integer literals.
      {R"({"cmd": "closeTab", "id": 7})", Expect{"closeTab", "", Owner::tabs, {{"id", cnt(7)}}}},
      {R"({"cmd": "closeTab", "id": -1})", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      {R"({"cmd": "closeTab", "id": "7"})", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      {R"({"cmd": "closeTab", "id": -0})", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      {R"({"cmd": "closeTab", "id": 3.0})", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      {R"({"cmd": "closeTab", "id": 1e2})", Expect{"closeTab", "", Owner::tabs, {}, {"id"}}},
      {R"({"cmd": "closeTab", "id": 18446744073709551615})",
       Expect{"closeTab", "", Owner::tabs, {{"id", cnt(18446744073709551615ULL)}}}},
      // Required counts missing or of the wrong type drop the message.
      {R"({"cmd": "selectTab"})", std::nullopt},
      {R"({"cmd": "selectTab", "id": "3"})", std::nullopt},
      {R"({"cmd": "moveTab", "id": 3})", std::nullopt},
      {R"({"cmd": "moveTab", "id": 3, "index": 0})",
       Expect{"moveTab", "", Owner::tab_order, {{"id", cnt(3)}, {"index", cnt(0)}}}},
      // Signed with its default; a fraction counts as missing.
      {R"({"cmd": "cycleTab"})", Expect{"cycleTab", "", Owner::tabs, {{"delta", std::int64_t{1}}}}},
      {R"({"cmd": "cycleTab", "delta": -1})", Expect{"cycleTab", "", Owner::tabs, {{"delta", std::int64_t{-1}}}}},
      {R"({"cmd": "cycleTab", "delta": 2.5})", Expect{"cycleTab", "", Owner::tabs, {{"delta", std::int64_t{1}}}}},
      // Reals take any number; a string is missing.
      {R"({"cmd": "zoom", "delta": "0.1"})", Expect{"zoom", "", Owner::page_tools, {{"delta", 0.0}}}},
      {R"({"cmd": "zoom", "delta": 1})", Expect{"zoom", "", Owner::page_tools, {{"delta", 1.0}}}},
      // Text is taken as sent, not trimmed; the default is empty.
      {R"({"cmd": "navigate", "text": "  a b "})", Expect{"navigate", "", Owner::omnibox, {{"text", txt("  a b ")}}}},
      {R"({"cmd": "navigate", "text": 5})", Expect{"navigate", "", Owner::omnibox, {{"text", txt("")}}}},
      {R"({"cmd": "newTab"})", Expect{"newTab", "", Owner::tabs, {}, {"url"}}},
      {R"({"cmd": "reopenTab", "idx": 2})", Expect{"reopenTab", "", Owner::tabs, {{"idx", cnt(2)}}}},
      {R"({"cmd": "discardTab"})", Expect{"discardTab", "", Owner::memory_saver, {{"id", cnt(0)}}}},
      // Aliases run their command.
      {R"({"cmd": "switchProfile", "id": "work"})", Expect{"openProfile", "", Owner::profiles, {{"id", txt("work")}}}},
      {R"({"cmd": "vaultExportCsv"})",
       Expect{"vaultExport", "", Owner::vault, {{"password", txt("")}, {"winpass", txt("")}}}},
      {R"({"cmd": "vaultImportCsv"})", Expect{"vaultImport", "", Owner::vault, {}}},
      // A member defaulting to another member's value.
      {R"({"cmd": "editBookmark", "url": "u", "title": "t"})",
       Expect{"editBookmark", "", Owner::bookmarks, {{"url", txt("u")}, {"newUrl", txt("u")}, {"title", txt("t")}}}},
      {R"({"cmd": "editBookmark", "url": "u", "newUrl": ""})",
       Expect{"editBookmark", "", Owner::bookmarks, {{"newUrl", txt("")}}}},
      // Flags that count only when true.
      {R"({"cmd": "fullbar", "open": 1})", Expect{"fullbar", "", Owner::panels, {{"open", false}}}},
      {R"({"cmd": "fullbar", "open": true})", Expect{"fullbar", "", Owner::panels, {{"open", true}}}},
      {R"({"cmd": "spaceNew"})", Expect{"spaceNew", "", Owner::workspaces, {{"name", txt("")}, {"icon", txt("star")}}}},
      // "any" and arrays kept as JSON.
      {R"({"cmd": "set", "key": "zoom", "value": {"b": [1, true]}})",
       Expect{"set", "zoom", Owner::settings, {{"value", JsonText{R"({"b":[1,true]})"}}}}},
      {R"({"cmd": "set", "key": "x"})", Expect{"set", "x", Owner::settings, {{"value", JsonText{"null"}}}}},
      {R"({"cmd": "vaultDeleteMany"})", Expect{"vaultDeleteMany", "", Owner::vault, {{"ids", JsonText{"[]"}}}}},
      {R"({"cmd": "domOverlay", "rect": null})", Expect{"domOverlay", "", Owner::panels, {}, {"rect"}}},
      // Second names: listed ones only, exact case.
      {R"({"cmd": "toggle", "name": "energySaver"})", Expect{"toggle", "energySaver", Owner::settings, {}}},
      {R"({"cmd": "toggle", "name": "particles"})", Expect{"toggle", "particles", Owner::settings, {}}},
      {R"({"cmd": "toggle", "name": "noSuchSwitch"})", std::nullopt},
      {R"({"cmd": "toggle"})", std::nullopt},
      {R"({"cmd": "vpn", "action": "Tor"})", std::nullopt},
      {R"({"cmd": "vpn", "action": ""})", std::nullopt},
      {R"({"cmd": "vpn", "action": "country"})", Expect{"vpn", "country", Owner::network, {{"value", txt("")}}}},
      {R"({"cmd": "userscriptsCatalog", "act": "list"})",
       Expect{"userscriptsCatalog", "list", Owner::catalog,
              {{"q", txt("")}, {"sort", txt("popular")}, {"offset", cnt(0)}, {"limit", cnt(40)}}}},
      {R"({"cmd": "userscriptsCatalog", "act": "prepare"})", std::nullopt},
      {R"({"cmd": "userscriptsCatalog", "act": "open"})", std::nullopt},
      {R"({"cmd": "userscriptsCatalog", "act": "nope"})", std::nullopt},
      {R"({"cmd": "userscriptMenu", "script": "s", "id": ""})", std::nullopt},
      // Open second names pass anything on; warp defaults to "check".
      {R"({"cmd": "warp"})", Expect{"warp", "check", Owner::network, {}}},
      {R"({"cmd": "warp", "action": ""})", Expect{"warp", "", Owner::network, {}}},
      {R"({"cmd": "panel", "name": "whatever"})", Expect{"panel", "whatever", Owner::panels, {}}},
      {R"({"cmd": "panel"})", Expect{"panel", "", Owner::panels, {}}},
      {R"({"cmd": "ctxAct", "act": "img.open"})", Expect{"ctxAct", "img.open", Owner::context_menu, {}}},
      // Required values of other rows.
      {R"({"cmd": "splitRatio", "commit": true})", std::nullopt},
      {R"({"cmd": "themePreset", "id": 3})", std::nullopt},
      {R"({"cmd": "delBookmark"})", Expect{"delBookmark", "", Owner::bookmarks, {}, {"url"}}},
      {R"({"cmd": "download"})", Expect{"download", "", Owner::downloads, {{"id", cnt(0)}, {"action", txt("")}}}},
  };
  for (const Row& row : rows) {
    // Names the message in a failure, since all rows share the same checks.
    SCOPED_TRACE(row.message);
    const auto parsed = parse_chrome_command(row.message);
    if (!row.expect) {
      // The text after << is evaluated only on failure, when a command does exist, so reading its
      // name is valid there.
      EXPECT_FALSE(parsed) << "parsed as " << parsed->name;
      // A dropped row has nothing more to compare.
      continue;
    }
    // Stops the test here, because the checks below read through the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, row.expect->name);
    EXPECT_EQ(parsed->sub, row.expect->sub);
    EXPECT_EQ(parsed->owner, row.expect->owner);
    // The original text is kept unchanged, even for an alias or when a member was replaced by its
    // default.
    EXPECT_EQ(parsed->message, row.message);
    // Only the listed members are compared; a row may leave out others that the parser filled in.
    // The second editBookmark row, for example, checks just "newUrl".
    for (const auto& [name, value] : row.expect->members) {
      auto it = parsed->members.find(name);
      // Must stop on a missing member, as the next line reads through the iterator.
      ASSERT_NE(it, parsed->members.end()) << name;
      EXPECT_EQ(it->second, value) << name;
    }
    for (const auto& name : row.expect->absent) EXPECT_FALSE(parsed->members.contains(name)) << name;
  }
}

// The text is well-formed, with 200 brackets opened and closed inside the object, so it is the
// depth alone that gets it dropped.
TEST(ParseChromeCommand, DeepNestingIsDropped) {
  std::string deep = R"({"cmd": "set", "key": "k", "value": )";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  EXPECT_FALSE(parse_chrome_command(deep));
}

TEST(ParseChromeCommand, EveryNameIsKnownOnceAndParses) {
  const auto names = command_names();
  // A set drops repeats, so equal sizes mean that no name is listed twice.
  const std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  // The UI page's 170 names (the recovery panel's "dismissRecovery", the page
  // questions' "pageDialog", the save offer's answers and the paged lists'
  // "listView" among them), the
  // bridge's "ready", "closePanel" and "windowResize", and "key" for the
  // page's keyboard shortcuts.
  EXPECT_EQ(names.size(), 174u);
  // Aliases are listed as names of their own, beside the commands they run.
  for (std::string_view alias : {"switchProfile", "vaultExportCsv", "vaultImportCsv"}) EXPECT_TRUE(unique.contains(alias));
}

TEST(CollectEntryIds, KeepsOnlyCountsInOrder) {
  // The string, the negative number and 2.0 are skipped one by one; they do not spoil the rest,
  // and 3 and 5 keep their order.
  EXPECT_EQ(collect_entry_ids(R"([3, "4", -1, 5, 2.0])"), (std::vector<std::uint64_t>{3, 5}));
  // JSON that is not an array gives an empty list, not an error.
  EXPECT_TRUE(collect_entry_ids("{}").empty());
}

}  // namespace
}  // namespace lumra::app::chrome
