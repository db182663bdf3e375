// Who may send which page message: one table of kinds against the sender's
// tests (internal page, active tab, bridge secret, warning-page nonce,
// userscript token), each row run on a fresh App.

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/router/page_router.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "base/log.hpp"
#include "userscripts/inject.hpp"

namespace lumra::app::test {
namespace {

// What a message led to: act means its effect happened, reject means no effect but a "page IPC:"
// line in the log, and drop means no effect and no line.
enum class Outcome { act, reject, drop };
enum class From { web, music, ntp, warn };

// One message and its sender. The flags secret, nonce and token say which proofs send() adds to
// the body; active says whether the sender's tab is the active one. The defaults describe a web
// page in the active tab without any proof.
struct Row {
  std::string kind;
  nlohmann::json extra;
  From from = From::web;
  bool active = true;
  bool secret = false;
  bool nonce = false;
  bool token = false;
  Outcome want = Outcome::act;
};

const std::filesystem::path& log_file() {
  // The initialiser runs on the first call only, so the log is redirected once and the file grows
  // over the tests that follow. Readers therefore remember its size and look at what was added
  // after it.
  static const std::filesystem::path path = [] {
    auto p = data_base() / "router.log";
    base::reset_log_path_for_testing();
    (void)base::set_log_path(p);
    return p;
  }();
  return path;
}

// A file that does not exist yet gives an empty string, which suits the size taken before the
// first log line.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests call prepare() first, as it creates the App, the tabs and the nonce that the other
// helpers use. Then send() plays the page's message, and acted() looks for the effect that belongs
// to its kind.
class AccessMatrix : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    (void)log_file();
  }

  // A fresh App with four tabs: a web page, a music site, the new-tab page
  // and a tab showing the warning page for https://bad.test/x.
  void prepare(const Row& row) {
    make_app();
    app().store.settings.ui_style = "firefox";  // the look with the browser's own menu
    // The bridge holds the warning page, the allowed hosts, the blocked count and the gesture
    // time, so it is replaced along with the App. Otherwise the effect of one row could pass for
    // that of the next.
    bridge = {};
    shortcuts.clear();
    searches.clear();
    gm_calls = 0;
    // The time is set back for each row because some rules depend on it: rejection warnings are
    // spaced out, and repeated proxytab messages are ignored.
    clock.set_unix_millis(1'700'000'000'000);
    views_[From::web] = open_tab("https://web.test/page");
    views_[From::music] = open_tab("https://music.yandex.ru/album/1");
    views_[From::ntp] = open_tab("lumra://newtab");
    views_[From::warn] = open_tab("https://other.test/");
    warn_nonce = router::register_warning_page(bridge, views_[From::warn], false, "https://bad.test/x");
    const std::size_t sender_index = index_of(views_[row.from]);
    // For an inactive sender the next tab becomes the active one, wrapping round: the warning tab
    // at index 3 gives (3 + 1) % 4 = 0, the web tab.
    app().tabs.active = row.active ? sender_index : (sender_index + 1) % 4;
    // An open panel is the starting point for several checks: escape and pointer close it, panel
    // turns it into "settings", and a message without effect leaves "downloads".
    app().ui.open_panel = "downloads";
    if (app().protection.bridge_secret.empty()) app().protection.bridge_secret = "0123456789abcdef0123456789abcdef";
    // These hooks only record their calls, so a row can be judged without running shortcuts,
    // searches or userscripts. The token check below them is the real one, because the proxytab
    // rows depend on its verdict.
    hooks.run_shortcut = [this](App&, const std::string& combo) { shortcuts.push_back(combo); };
    hooks.show_search_page = [this](App&, std::size_t, const std::string& q) { searches.push_back(q); };
    hooks.gm = [this](App&, const router::PageIpcSender&, const nlohmann::json&) { ++gm_calls; };
    hooks.music_script_token = scripts::music_script_token_valid;
  }

  std::size_t index_of(std::uint64_t view) {
    for (std::size_t i = 0; i < app().tabs.list.size(); ++i)
      if (app().tabs.list[i].id == view) return i;
    // An unknown view also gives 0, the index of the web tab, so callers pass only ids that
    // prepare() opened.
    return 0;
  }

  void send(const Row& row) {
    // The row's members are copied first, so the kind and the proofs added below win over members
    // with the same name.
    nlohmann::json body = row.extra.is_object() ? row.extra : nlohmann::json::object();
    body["tw"] = row.kind;
    if (row.secret) body["secret"] = app().protection.bridge_secret;
    if (row.nonce) body["nonce"] = warn_nonce;
    if (row.token) {  // the seeded music script's own channel
      body["script"] = userscripts::music_script_id();
      // The token is derived from this App's bridge secret and the script's id, so it has to be
      // computed after prepare() and differs for another secret or another script.
      body["token"] = userscripts::script_token(app().protection.bridge_secret, userscripts::music_script_id());
    }
    const bool internal = row.from == From::ntp;  // the platform layer's verdict on "lumra://newtab"
    // The sender is given as its view, whether the message came from the right pane, and whether
    // the document is internal. The page cannot influence these through the body, which carries
    // only what it claims.
    router::page_ipc_dispatch(app(), bridge, hooks, {views_[row.from], false, internal}, body.dump());
  }

  bool ui_script_contains(const std::string& part) {
    for (const auto& s : ui_record().scripts)
      if (s.source.find(part) != std::string::npos) return true;
    return false;
  }

  bool navigated(From from, const std::string& url) {
    // The tab's recorded calls are compared as whole text, so a longer address that merely starts
    // with the expected one does not count.
    for (const auto& c : tab_record(views_[from]).calls)
      if (c == "navigate " + url) return true;
    return false;
  }

  // Whether the kind's effect happened.
  bool acted(const Row& row) {
    // Each kind is recognised by a trace that prepare() leaves absent, so a true result can only
    // come from the message just sent.
    const std::string& k = row.kind;
    if (k == "key") return !shortcuts.empty();
    if (k == "escape" || k == "pointer") return !app().ui.open_panel.has_value();
    if (k == "ctxkey") return ui_script_contains("__lumraCtxOpen");
    if (k == "gesture") return bridge.gesture_ms->load() != 0;
    if (k == "fullscreen") return app().tabs.layout.page_fullscreen_tab.has_value();
    // prepare() opened exactly four tabs, so a fifth one is the effect.
    if (k == "newtab") return app().tabs.list.size() > 4;
    // An accepted proxytab shows itself in one of two ways, depending on the proxy setting: a new
    // tab, or the "music" panel when the proxy is off. Either counts, so the rows need not fix the
    // setting.
    if (k == "proxytab") return app().tabs.list.size() > 4 || app().ui.open_panel == "music";
    if (k == "search") return !searches.empty();
    if (k == "gonav") return navigated(row.from, "https://go.test/");
    if (k == "panel") return app().ui.open_panel == "settings";
    if (k == "ready") return bridge.first_frame_logged;
    if (k == "shortcuts") return app().status == "Быстрые сайты сохранены.";
    if (k == "shortcutsReset") return app().status == "Быстрые сайты сброшены.";
    if (k == "allowbad") return bridge.allowed_hosts->contains("bad.test");
    if (k == "heap") return find_tab(app(), views_[row.from])->heap_mb == 5;
    if (k == "blocked") return bridge.blocked.total == 1;
    if (k == "gm") return gm_calls == 1;
    // A new kind without a line here must fail loudly. Returning false alone would let its reject
    // and drop rows pass without checking anything.
    ADD_FAILURE() << "no effect known for " << k;
    return false;
  }

  state::BridgeState bridge;
  router::RouterHooks hooks;
  std::vector<std::string> shortcuts, searches;
  int gm_calls = 0;
  std::string warn_nonce;
  std::map<From, std::uint64_t> views_;
};

// An empty object and not null, so that it prints as {} in the failure text of a row.
const nlohmann::json kNone = nlohmann::json::object();

// kind, members, sender, active, secret, nonce, token -> outcome
const Row kRows[] = {
    // Input kinds: the secret and the active tab, nothing else.
    {"key", {{"combo", "ctrl+t"}}, From::web, true, true, false, false, Outcome::act},
    {"key", {{"combo", "ctrl+t"}}, From::web, true, false, false, false, Outcome::reject},
    {"key", {{"combo", "ctrl+t"}}, From::web, false, true, false, false, Outcome::drop},
    {"key", {{"combo", "ctrl+t"}}, From::ntp, true, false, false, false, Outcome::reject},
    {"escape", kNone, From::web, true, true, false, false, Outcome::act},
    {"escape", kNone, From::web, true, false, false, false, Outcome::reject},
    {"pointer", kNone, From::web, true, true, false, false, Outcome::act},
    {"pointer", kNone, From::web, false, true, false, false, Outcome::drop},
    {"ctxkey", {{"x", 5}}, From::web, true, true, false, false, Outcome::act},
    {"ctxkey", kNone, From::ntp, true, true, false, false, Outcome::drop},
    {"gesture", {{"action", "top"}}, From::web, true, true, false, false, Outcome::act},
    {"gesture", {{"action", "top"}}, From::web, false, true, false, false, Outcome::drop},
    {"fullscreen", {{"on", true}}, From::web, true, true, false, false, Outcome::act},
    {"fullscreen", {{"on", true}}, From::web, true, false, false, false, Outcome::reject},
    // newtab: internal pages without the secret, web pages with it.
    {"newtab", {{"url", "https://n.test/"}}, From::ntp, true, false, false, false, Outcome::act},
    {"newtab", {{"url", "https://n.test/"}}, From::web, true, false, false, false, Outcome::reject},
    {"newtab", {{"url", "https://n.test/"}}, From::web, true, true, false, false, Outcome::act},
    {"newtab", {{"url", "https://n.test/"}}, From::ntp, false, false, false, false, Outcome::drop},
    // A web page's new tab takes web addresses only; the browser's own pages keep theirs.
    {"newtab", {{"url", "file:///etc/passwd"}}, From::web, true, true, false, false, Outcome::reject},
    {"newtab", {{"url", "data:text/html,<b>x</b>"}}, From::web, true, true, false, false, Outcome::reject},
    {"newtab", {{"url", "lumra://ui/"}}, From::web, true, true, false, false, Outcome::reject},
    {"newtab", {{"url", "view-source:https://n.test/"}}, From::web, true, true, false, false, Outcome::reject},
    {"newtab", {{"url", "lumra://newtab"}}, From::ntp, true, false, false, false, Outcome::act},
    // proxytab: only the seeded music script's token, after the user's click, for music addresses over
    // http(s); the bridge secret does not stand in.
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music, true, false, false, true, Outcome::act},
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music, true, false, false, false, Outcome::reject},
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music, true, true, false, false, Outcome::reject},
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}}, From::music, true, false, false, true, Outcome::drop},
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", 1}}, From::music, true, false, false, true, Outcome::drop},
    {"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music, false, false, false, true, Outcome::drop},
    {"proxytab", {{"url", "https://web.test/"}, {"gesture", true}}, From::music, true, false, false, true, Outcome::drop},
    {"proxytab", {{"url", "javascript://music.yandex.ru/%0aalert(1)"}, {"gesture", true}}, From::music, true, false, false, true, Outcome::drop},
    {"proxytab", {{"url", "ftp://music.yandex.ru/a"}, {"gesture", true}}, From::music, true, false, false, true, Outcome::drop},
    // Privileged kinds: internal pages only; the secret does not stand in.
    {"search", {{"q", "cats"}}, From::ntp, true, false, false, false, Outcome::act},
    {"search", {{"q", "cats"}}, From::web, true, true, false, false, Outcome::reject},
    {"panel", {{"name", "settings"}}, From::ntp, false, false, false, false, Outcome::act},
    {"panel", {{"name", "settings"}}, From::web, true, true, false, false, Outcome::reject},
    {"ready", kNone, From::ntp, true, false, false, false, Outcome::act},
    {"ready", kNone, From::web, true, false, false, false, Outcome::reject},
    {"shortcuts", {{"items", nlohmann::json::array()}}, From::ntp, true, false, false, false, Outcome::act},
    {"shortcuts", {{"items", nlohmann::json::array()}}, From::web, true, true, false, false, Outcome::reject},
    {"shortcutsReset", kNone, From::web, true, false, false, false, Outcome::reject},
    // Warning page: its view and pane with its nonce; gonav also from internal pages.
    {"gonav", {{"url", "https://go.test/"}}, From::ntp, true, false, false, false, Outcome::act},
    {"gonav", {{"url", "https://go.test/"}}, From::warn, true, false, true, false, Outcome::act},
    {"gonav", {{"url", "https://go.test/"}}, From::warn, true, false, false, false, Outcome::drop},
    {"gonav", {{"url", "https://go.test/"}}, From::web, true, true, true, false, Outcome::drop},
    {"allowbad", {{"url", "https://bad.test/x"}}, From::warn, true, false, true, false, Outcome::act},
    {"allowbad", {{"url", "https://bad.test/x"}}, From::warn, false, false, true, false, Outcome::act},
    {"allowbad", {{"url", "https://bad.test/x"}}, From::warn, true, true, false, false, Outcome::reject},
    {"allowbad", {{"url", "https://bad.test/x"}}, From::web, true, true, true, false, Outcome::reject},
    {"allowbad", {{"url", "https://evil.test/"}}, From::warn, true, false, true, false, Outcome::reject},
    // Reports: any sender.
    {"heap", {{"mb", 5}}, From::web, false, false, false, false, Outcome::act},
    {"blocked", {{"host", "ads.test"}}, From::web, false, false, false, false, Outcome::act},
    {"gm", kNone, From::web, false, false, false, false, Outcome::act},
};

// The two checks together tell the three outcomes apart. A key message with the secret from an
// inactive tab, for example, must neither run the shortcut nor write a line (drop), while the same
// message without the secret from the active tab must write one (reject).
TEST_F(AccessMatrix, EveryKindAgainstItsSenderTests) {
  for (const Row& row : kRows) {
    prepare(row);
    // The log is shared by all rows, so only the part written after this point belongs to the
    // current one.
    const auto log_before = read_all(log_file()).size();
    send(row);
    const std::string new_lines = read_all(log_file()).substr(log_before);
    const bool warned = new_lines.find("page IPC:") != std::string::npos;
    // The name spells out the whole row, since the loop would otherwise report the same source
    // line for any of them.
    const std::string name = row.kind + " " + row.extra.dump() + " from " + std::to_string(int(row.from)) +
                             (row.active ? " active" : "") + (row.secret ? " secret" : "") +
                             (row.nonce ? " nonce" : "") + (row.token ? " token" : "");
    EXPECT_EQ(acted(row), row.want == Outcome::act) << name;
    // The warning is checked in both directions: a rejection must leave a line, and an accepted or
    // dropped message must not.
    EXPECT_EQ(warned, row.want == Outcome::reject) << name << new_lines;
  }
}

TEST_F(AccessMatrix, RejectionWarningsShareOneClock) {
  const Row panel{"panel", {{"name", "settings"}}, From::web, true, false, false, false, Outcome::reject};
  prepare(panel);
  const auto before = read_all(log_file()).size();
  send(panel);
  // Another kind, also without its secret, is rejected at the same moment. It writes no line of
  // its own, because the pause between warnings is counted over the kinds together.
  send(Row{"key", {{"combo", "ctrl+t"}}, From::web});
  // This is 1999 ms after the first warning, one short of the 2000 ms pause, so the log still
  // holds a single line. The step to 2000 below lets the next one through.
  clock.set_unix_millis(1'700'000'001'999);
  send(panel);
  auto lines = read_all(log_file()).substr(before);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  clock.set_unix_millis(1'700'000'002'000);
  send(panel);
  // The text is read again from the same starting point, so the count includes the first warning:
  // one old line and one new.
  lines = read_all(log_file()).substr(before);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

TEST_F(AccessMatrix, WarningNonceServesOnceAndDiesWithTheNavigation) {
  const Row allow{"allowbad", {{"url", "https://bad.test/x"}}, From::warn, true, false, true, false, Outcome::act};
  prepare(allow);
  // The message below still carries the old nonce. It fails because the bridge no longer has a
  // warning page to compare it with.
  router::forget_warning_page(bridge, views_[From::warn]);  // the tab navigated away
  send(allow);
  EXPECT_FALSE(bridge.allowed_hosts->contains("bad.test"));

  // The second half needs a new registration, as the first was forgotten. It also brings a new App
  // and a new nonce.
  prepare(allow);
  send(allow);
  EXPECT_TRUE(bridge.allowed_hosts->contains("bad.test"));
  EXPECT_TRUE(navigated(From::warn, "https://bad.test/x"));
  // Accepting allowbad uses up the registration at the same time as it allows the host and opens
  // the address. The gonav below would be accepted with a live nonce, as its row in the table
  // shows, but now leads nowhere.
  EXPECT_FALSE(bridge.warning.has_value());
  send(Row{"gonav", {{"url", "https://go.test/"}}, From::warn, true, false, true});
  EXPECT_FALSE(navigated(From::warn, "https://go.test/")) << "the nonce was spent";
}

// Another script's valid token, a token of the music script from another
// run, or the music script's id with a page's guess: none opens anything.
TEST_F(AccessMatrix, ProxytabTakesNoOtherScriptsToken) {
  const Row row{"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music};
  prepare(row);
  const std::string& secret = app().protection.bridge_secret;
  const std::string other = "0123456789abcdef";
  // The entries change one part at a time: a matching pair for another script, the right id with
  // the other script's token, the right id with a token from a different secret, an empty token,
  // and the bridge secret itself in place of a token.
  const nlohmann::json forged[] = {
      {{"script", other}, {"token", userscripts::script_token(secret, other)}},
      {{"script", userscripts::music_script_id()}, {"token", userscripts::script_token(secret, other)}},
      {{"script", userscripts::music_script_id()},
       {"token", userscripts::script_token("fedcba9876543210fedcba9876543210", userscripts::music_script_id())}},
      {{"script", userscripts::music_script_id()}, {"token", ""}},
      {{"script", userscripts::music_script_id()}, {"token", secret}},
  };
  for (const auto& members : forged) {
    // The body is put together here and not through send(), which could add only the valid token.
    nlohmann::json body = row.extra;
    body.update(members);
    body["tw"] = "proxytab";
    router::page_ipc_dispatch(app(), bridge, hooks, {views_[From::music], false, false}, body.dump());
    // Both possible effects are ruled out, the "music" panel by this check and a new tab by the
    // next. The App is shared by the entries, so an effect of one would also spoil the checks
    // after it.
    EXPECT_EQ(app().ui.open_panel, "downloads") << members.dump();
    EXPECT_EQ(app().tabs.list.size(), 4u) << members.dump();
  }
}

TEST_F(AccessMatrix, ProxytabRepeatsAreIgnored) {
  const Row row{"proxytab", {{"url", "https://music.yandex.ru/album/1"}, {"gesture", true}}, From::music, true, false,
                false, true};
  prepare(row);
  // With the proxy off, the effect is the "music" panel, which can be closed and watched for
  // again. That makes a repeat easy to see.
  app().store.settings.proxy_on = false;
  send(row);
  EXPECT_EQ(app().ui.open_panel, "music");
  app().ui.open_panel.reset();
  // The clock has not moved since the first message, so this one is ignored although its token and
  // gesture are still valid.
  send(row);
  EXPECT_FALSE(app().ui.open_panel.has_value());
  // After 1000 ms the same message is accepted again, which shows that the pause ends and that the
  // token is not used up by its first use.
  clock.advance(std::chrono::milliseconds(1000));
  send(row);
  EXPECT_EQ(app().ui.open_panel, "music");
}

TEST_F(AccessMatrix, InputFromTheActiveTabSelectsItsPaneEvenWithoutTheSecret) {
  prepare(Row{"key", kNone});
  // The web tab was opened first, so it has index 0.
  Tab& web = app().tabs.list.at(0);
  // The message below names the right pane as its origin. Without such a pane the sender would not
  // exist and nothing could be selected.
  web.right_pane = RightPane{};
  router::page_ipc_dispatch(app(), bridge, hooks, {views_[From::web], true, false}, R"({"tw":"key","combo":"x"})");
  // The pane is selected before the secret is checked: the focus moves, while the shortcut, which
  // needs the secret, does not run.
  EXPECT_TRUE(app().tabs.pane_focused);
  EXPECT_TRUE(shortcuts.empty());
}

TEST_F(AccessMatrix, OnlyTheVerdictOnTheSendingDocumentMakesASenderInternal) {
  const Row panel{"panel", {{"name", "settings"}}, From::web, true, false, false, false, Outcome::reject};
  prepare(panel);
  // The flag on the tab can be out of date, as it describes the tab and not the document that sent
  // the message. The dispatch call passes false for the document, and that has to win.
  app().tabs.list.at(0).internal = true;  // the tab showed an internal page before
  router::page_ipc_dispatch(app(), bridge, hooks, {views_[From::web], false, false}, R"({"tw":"panel","name":"settings"})");
  EXPECT_EQ(app().ui.open_panel, "downloads");
  // A verdict for a tab that is gone, or for a pane the tab does not have, counts for nothing.
  router::page_ipc_dispatch(app(), bridge, hooks, {9999, false, true}, R"({"tw":"panel","name":"settings"})");
  router::page_ipc_dispatch(app(), bridge, hooks, {views_[From::ntp], true, true}, R"({"tw":"panel","name":"settings"})");
  EXPECT_EQ(app().ui.open_panel, "downloads");
  // The same message and the same view now work, because the verdict refers to a pane that exists.
  // This confirms that the refusals above came from the sender and not from the message.
  router::page_ipc_dispatch(app(), bridge, hooks, {views_[From::ntp], false, true}, R"({"tw":"panel","name":"settings"})");
  EXPECT_EQ(app().ui.open_panel, "settings");
}

TEST(RouterRules, InternalVerdictAndOpenableLinks) {
  // The scheme alone decides: a web host called lumra does not count, and neither do about:blank
  // or an empty address.
  EXPECT_TRUE(router::is_internal_address("lumra://newtab"));
  EXPECT_TRUE(router::is_internal_address("lumra://danger/"));
  EXPECT_FALSE(router::is_internal_address("https://lumra.test/"));
  EXPECT_FALSE(router::is_internal_address("about:blank"));
  EXPECT_FALSE(router::is_internal_address(""));

  // The first argument is the link and the second the page it was found on. Web links open from
  // web and internal pages, a file link only when the page is a file too, and the javascript: and
  // data: links here are refused, the latter even on a local page.
  EXPECT_TRUE(router::context_link_openable("https://a.test/", "https://b.test/"));
  EXPECT_TRUE(router::context_link_openable("http://a.test/", "lumra://newtab"));
  EXPECT_FALSE(router::context_link_openable("javascript:alert(1)", "https://b.test/"));
  EXPECT_FALSE(router::context_link_openable("file:///etc/passwd", "https://b.test/"));
  EXPECT_TRUE(router::context_link_openable("file:///home/a.png", "file:///home/a.html"));
  EXPECT_FALSE(router::context_link_openable("data:text/html,x", "file:///home/a.html"));
}

}  // namespace
}  // namespace lumra::app::test
