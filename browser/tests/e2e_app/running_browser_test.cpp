// Starts the built program with a temporary data folder and drives it the
// way its UI page and its window would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/lumra_process.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Removed from the program's environment in each run, so settings in the developer's shell can't
// leak in. start() lists LUMRA_DATA_DIR here and also sets it, and two tests do the same with
// TMPDIR and LUMRA_CDP_PORT, so they depend on values in `env` winning over this list.
const char* const kIsolated[] = {"LUMRA_DATA_DIR", "LUMRA_PRIVATE_TOR", "LUMRA_STARTUP_TRACE", "LUMRA_PERF_TRACE",
                                 "XDG_DATA_HOME", "TMPDIR", "LUMRA_CDP_PORT", "FENIK_CDP_PORT"};

// Each test gets a fresh fixture, and with it an empty data folder. A test starts the program,
// waits for a state, acts through ask() or ui(), and reads the files and the log once the program
// has ended.
class RunningBrowser : public ::testing::Test {
 protected:
  // The skip returns from SetUp and also keeps the test body from running, so without a display no
  // process is started.
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run under xvfb-run";
    // The program's windows get an X server of their own: other tests' windows
    // would take the focus away (closing popups) and cover their pixels.
    testing::PrivateDisplay::use("1600x1000x24");
  }

  std::unique_ptr<testing::LumraProcess> start(std::vector<std::string> args = {},
                                               std::map<std::string, std::string> env = {}) {
    testing::ProcessOptions o;
    o.binary = LUMRA_BINARY;
    o.args = std::move(args);
    // The update check goes to a closed local port, never outside.
    o.args.insert(o.args.end(), {"--update-feed", "http://127.0.0.1:9/releases/latest"});
    o.env = std::move(env);
    // emplace leaves an existing key alone, so a test that passes its own LUMRA_DATA_DIR keeps it.
    o.env.emplace("LUMRA_DATA_DIR", base.path().string());
    o.unset.assign(std::begin(kIsolated), std::end(kIsolated));
    auto p = std::make_unique<testing::LumraProcess>(std::move(o));
    EXPECT_TRUE(p->wait_driver(60s)) << "the test driver did not answer";
    return p;
  }

  // Sends one JSON request and parses the one line that answers it. Without an answer the test is
  // marked failed but goes on with an empty object.
  static json ask(testing::LumraProcess& p, const json& request) {
    auto line = p.request(request.dump());
    EXPECT_TRUE(line.has_value()) << request.dump();
    return line ? json::parse(*line) : json::object();
  }

  // The value of a script run in the UI page.
  static json ui(testing::LumraProcess& p, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "ui"}, {"source", source}});
    // A missing result becomes null, which equals none of the values the tests expect, so a script
    // that gave nothing fails the comparison instead of throwing.
    return answer.contains("result") ? answer["result"] : json();
  }

  // A script telling whether the element is there and takes room on the screen.
  static std::string shown(const std::string& selector) {
    // closest() looks at the element itself and then its ancestors, so a hidden panel hides what
    // it contains. The selector lands between single quotes and must not contain one; write
    // [data-testid=x] without quotes.
    return "(function(){var e=document.querySelector('" + selector +
           "');if(!e||e.closest('[hidden]'))return false;var r=e.getBoundingClientRect();"
           "return r.width>0&&r.height>0;})()";
  }

  // Polls a script in the UI page until it returns true.
  static bool wait_ui(testing::LumraProcess& p, const std::string& condition) {
    // 600 tries with 50 ms between them give at least 30 s, plus the time the requests take.
    for (int i = 0; i < 600; ++i) {
      // The !! turns any truthy value, such as a found element, into a plain true; without it the
      // comparison with true would fail.
      if (ui(p, "!!(" + condition + ")") == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the UI page never showed: " << condition;
    return false;
  }

  // Polls the state until `holds` is true for it.
  static json wait_state(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
    json state;
    for (int i = 0; i < 600; ++i) {
      state = ask(p, {{"op", "state"}})["state"];
      if (holds(state)) return state;
      std::this_thread::sleep_for(50ms);
    }
    // The failure is not fatal: the last state polled is returned, and the caller's own checks
    // then run against it.
    ADD_FAILURE() << "state never held: " << state.dump();
    return state;
  }

  fs::path data() const { return base.path() / "Lumra"; }
  std::string log() const { return testing::read_file(data() / "logs" / "lumra.log"); }

  // Test bodies hold the process in a local variable, which is destroyed before the fixture's
  // members, so the folder outlives the process object.
  testing::TempDir base;
};

TEST_F(RunningBrowser, StartsToTheUiPageAndEndsInOrderWhenTheWindowCloses) {
  auto p = start({}, {{"LUMRA_STARTUP_TRACE", "1"}});
  const json state = wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  EXPECT_EQ(state["profile"], "default");
  EXPECT_EQ(state["tabs"].size(), 1u);
  EXPECT_EQ(state["view_model"]["profileId"], "default");

  // The UI page is the shipped one, with the look of the default settings.
  EXPECT_EQ(ask(*p, {{"op", "script"}, {"target", "ui"}, {"source", "document.body.dataset.uiPreset"}})["result"],
            "chrome");
  EXPECT_EQ(ask(*p, {{"op", "script"}, {"target", "ui"}, {"source", "typeof window.render"}})["result"], "function");

  // The run marker names this process while it runs.
  const json marker = json::parse(testing::read_file(data() / "run.marker"));
  EXPECT_EQ(marker["pid"], p->pid());
  EXPECT_EQ(marker["version"], "1.2");

  const fs::path shot = base.path() / "shot.png";
  const json saved = ask(*p, {{"op", "screenshot"}, {"path", shot.string()}});
  EXPECT_EQ(saved["ok"], true) << saved.dump();
  // Only the size is checked, not the picture. file_size throws when the file is missing, which
  // fails the test too.
  EXPECT_GT(fs::file_size(shot), 1000u);

  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  EXPECT_EQ(p->wait_exit(30s), 0);
  // An orderly end removes the marker and leaves the session. A marker still there at the next
  // start is what counts as a crash, as the recovery test below sets up.
  EXPECT_FALSE(fs::exists(data() / "run.marker"));
  EXPECT_TRUE(fs::exists(data() / "session.json"));
  // Read after the exit, because the line giving the reason for the end is written last.
  const std::string text = log();
  EXPECT_NE(text.find("LUMRA 1.3.2 запущен"), std::string::npos);
  EXPECT_NE(text.find("startup: "), std::string::npos);
  EXPECT_NE(text.find("run: startup_ms="), std::string::npos);
  // The first tab's view, and with it its web process, comes before the UI
  // page's, in the same pass before the loop.
  const auto tab_view = text.find("tab: webview created"), ui_view = text.find("app: chrome WebView built");
  // find() gives npos, the largest size_t, for missing text. Without these two checks a missing UI
  // line would pass the order comparison below.
  ASSERT_NE(tab_view, std::string::npos) << text;
  ASSERT_NE(ui_view, std::string::npos) << text;
  EXPECT_LT(tab_view, ui_view) << text;
  EXPECT_LT(ui_view, text.find("run: startup_ms=")) << text;
  EXPECT_NE(text.find("штатный выход по закрытию окна"), std::string::npos);
  EXPECT_EQ(text.find("WARN"), std::string::npos) << text;
}

TEST_F(RunningBrowser, TheUiPagesQuitCommandEndsTheRun) {
  auto p = start();
  wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  // Posted from inside the UI page, as its own buttons do.
  ask(*p, {{"op", "script"},
           {"target", "ui"},
           {"source", "window.ipc.postMessage(JSON.stringify({cmd: 'quit'})), true"}});
  EXPECT_EQ(p->wait_exit(30s), 0);
  // The log tells this end from one by closing the window, which has its own wording.
  EXPECT_NE(log().find("штатный выход по команде"), std::string::npos);
}

TEST_F(RunningBrowser, ClosingWithTwoTabsAsksFirstAndTheDialogsButtonQuits) {
  auto p = start();
  wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"newTab"})"}});
  wait_state(*p, [](const json& s) { return s["tabs"].size() == 2; });
  // The ok only says the request was taken: with two tabs the program keeps running and opens the
  // dialog.
  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  wait_state(*p, [](const json& s) { return s["open_panel"] == "close"; });
  EXPECT_TRUE(p->running());
  // The UI page shows the confirmation with its two buttons.
  EXPECT_TRUE(wait_ui(*p, shown("[data-testid=close-dialog]")));
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=close-dialog]').textContent.includes("
                   "'Закрыть браузер? Все вкладки будут закрыты.')"),
            true);
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=close-cancel]').textContent"), "Отмена");
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=close-confirm]').textContent"), "Закрыть");
  ui(*p, "document.querySelector('[data-testid=close-confirm]').click(), true");
  EXPECT_EQ(p->wait_exit(30s), 0);
  const auto session = json::parse(testing::read_file(data() / "session.json"));
  // Quitting through the dialog still saves both tabs.
  EXPECT_EQ(session["tabs"].size(), 2u);
}

// A port nobody listens on right now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system pick an unused one; getsockname then reads
  // back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On loopback a port without a listener refuses at once, so a try costs little and can be
  // repeated.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

TEST_F(RunningBrowser, TheRemoteDebuggingPortListensOnLoopback) {
  const int port = free_port();
  auto p = start({}, {{"LUMRA_CDP_PORT", std::to_string(port)}});
  wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  bool open = false;
  // Up to 200 tries 50 ms apart, about 10 s; the loop stops at the first connection accepted.
  for (int i = 0; i < 200 && !open; ++i) {
    open = accepts(port);
    if (!open) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(open);
  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  EXPECT_EQ(p->wait_exit(30s), 0);
}

TEST_F(RunningBrowser, AMarkerLeftByACrashOffersTheSessionInsteadOfRestoringIt) {
  // The program has not run yet, so its folder must be made before the leftovers of a crashed run
  // are planted in it.
  fs::create_directories(data());
  testing::write_file(data() / "run.marker", R"({"pid":4242,"started":1,"version":"1.1"})");
  testing::write_file(data() / "session.json",
                      R"({"tabs":[{"url":"http://127.0.0.1:9/a"},{"url":"http://127.0.0.1:9/b"}],"active":1})");
  auto p = start();
  const json state = wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  EXPECT_EQ(state["open_panel"], "recovered");
  // Fatal, because the next line indexes the first tab. One tab rather than the two stored ones
  // shows that nothing was restored unasked.
  ASSERT_EQ(state["tabs"].size(), 1u);
  EXPECT_EQ(state["tabs"][0]["url"], "lumra://newtab");
  // The UI page offers the stored tabs back.
  EXPECT_TRUE(wait_ui(*p, shown("[data-testid=recovered]")));
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=recover-restore]').textContent"), "Восстановить");
  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  EXPECT_EQ(p->wait_exit(30s), 0);
  const std::string text = log();
  EXPECT_NE(text.find("найден маркер незавершённого запуска профиля default: pid 4242, версия 1.1"), std::string::npos);
  // The 2 is the number of tabs in the session file written above.
  EXPECT_NE(text.find("вкладок в сохранённой сессии: 2"), std::string::npos);
}

TEST_F(RunningBrowser, AGuestSessionsFolderIsGoneAfterItsRun) {
  testing::TempDir temp;
  auto p = start({"--guest"}, {{"TMPDIR", temp.path().string()}});
  wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  std::vector<fs::path> guests;
  // Listed while the program runs, since the folder is expected to vanish with it. The private
  // TMPDIR keeps other runs' guest folders out of the count.
  for (const auto& e : fs::directory_iterator(temp.path()))
    if (e.path().filename().string().starts_with("lumra-guest-")) guests.push_back(e.path());
  ASSERT_EQ(guests.size(), 1u);
  EXPECT_TRUE(fs::exists(guests[0] / "run.marker"));
  EXPECT_EQ(ask(*p, {{"op", "close"}})["ok"], true);
  EXPECT_EQ(p->wait_exit(30s), 0);
  EXPECT_FALSE(fs::exists(guests[0]));
  // The regular profile folder was never created, although LUMRA_DATA_DIR pointed at its parent.
  EXPECT_FALSE(fs::exists(data()));
}

}  // namespace
}  // namespace lumra::e2e
