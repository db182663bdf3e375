#include "ui_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "support/temp_dir.hpp"
#include "support/private_display.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

const char* const kIsolated[] = {"LUMRA_DATA_DIR", "LUMRA_PRIVATE_TOR", "LUMRA_STARTUP_TRACE", "LUMRA_PERF_TRACE",
                                 "XDG_DATA_HOME", "TMPDIR", "LUMRA_CDP_PORT", "FENIK_CDP_PORT"};

// A JavaScript string literal of `text`.
std::string js_text(const std::string& text) { return json(text).dump(); }

}  // namespace

void UiSession::SetUp() {
  last_press.clear();  // a click of an earlier test in this process says nothing here
  testing::PrivateDisplay::use("1600x1000x24");
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: Xvfb is missing";
  input_ = std::make_unique<XInput>();
  if (!input_->ok()) GTEST_SKIP() << "the X server has no XTest";
}

void UiSession::TearDown() {
  // What the program wrote about a failed run is gone with the data folder.
  if (!HasFailure()) return;
  const std::string log = testing::read_file(data() / "logs" / "lumra.log");
  if (log.empty()) return;
  constexpr std::size_t kTail = 8000;
  std::cerr << "--- the program's log" << (log.size() > kTail ? " (end)" : "") << " ---\n"
            << (log.size() > kTail ? log.substr(log.size() - kTail) : log) << "--- end of log ---\n";
}

std::unique_ptr<testing::LumraProcess> UiSession::start(std::vector<std::string> args) {
  testing::ProcessOptions o;
  o.binary = LUMRA_BINARY;
  // The update check and the rules go to a closed local port, never
  // outside; a test's own options come after and win.
  o.args = {"--update-feed", "http://127.0.0.1:9/releases/latest", "--adblock-source", "https://127.0.0.1:9/adblock"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env = start_env;
  o.env.insert_or_assign("LUMRA_DATA_DIR", base_.path().string());
  o.unset.assign(std::begin(kIsolated), std::end(kIsolated));
  auto p = std::make_unique<testing::LumraProcess>(std::move(o));
  if (!p->wait_driver(60s)) {
    const std::optional<int> status = p->wait_exit(0s);
    throw std::runtime_error("the program did not start: its test driver never answered; " +
                             (status ? "it ended with status " + std::to_string(*status) : std::string("still starting")));
  }
  wait_state(*p, [](const json& s) { return s["ui_ready"] == true; });
  return p;
}

void UiSession::finish(testing::LumraProcess& p) {
  EXPECT_EQ(ask(p, {{"op", "close"}})["ok"], true);
  // With more than one tab the window asks first; the dialog's own button quits.
  // A script answer lost on a loaded machine is asked again, not taken as
  // a dialog that went away.
  for (int i = 0; i < 200 && p.running(); ++i) {
    if (ui(p, shown(testid("close-confirm"))) == true && ui(p, click_source(testid("close-confirm"))) == true) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(p.wait_exit(30s), 0);
}

json UiSession::ask(testing::LumraProcess& p, const json& request) {
  auto line = p.request(request.dump());
  if (!line) return json::object();
  auto answer = json::parse(*line, nullptr, false);
  return answer.is_discarded() ? json::object() : answer;
}

json UiSession::state(testing::LumraProcess& p) {
  const json answer = ask(p, {{"op", "state"}});
  const auto it = answer.find("state");
  if (it == answer.end() || !it->is_object()) {
    const std::optional<int> status = p.wait_exit(0s);
    throw std::runtime_error("the test driver gave no state: " + answer.dump() +
                             (status ? "; the program ended with status " + std::to_string(*status) : std::string()));
  }
  return *it;
}

json UiSession::wait_state(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
  json s;
  for (int i = 0; i < 600; ++i) {
    s = state(p);
    if (holds(s)) return s;
    std::this_thread::sleep_for(50ms);
  }
  json brief = s;
  brief.erase("view_model");
  std::string press_note;
  if (!last_press.empty()) {
    press_note = "\nlast click: " + last_press + "; the UI page saw: " +
                 ui(p, "JSON.stringify(window.__lumraPressLog||null)").dump();
  }
  ADD_FAILURE() << "state never held: " << brief.dump() << press_note;
  return s;
}

json UiSession::ui(testing::LumraProcess& p, const std::string& source) {
  const json answer = ask(p, {{"op", "script"}, {"target", "ui"}, {"source", source}});
  return answer.contains("result") ? answer["result"] : json();
}

bool UiSession::wait_ui(testing::LumraProcess& p, const std::string& condition) {
  for (int i = 0; i < 600; ++i) {
    if (ui(p, "!!(" + condition + ")") == true) return true;
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << "the UI page never showed: " << condition;
  return false;
}

json UiSession::tab(testing::LumraProcess& p, const std::string& source, const std::string& target) {
  const json answer = ask(p, {{"op", "script"}, {"target", target}, {"source", source}});
  return answer.contains("result") ? answer["result"] : json();
}

bool UiSession::wait_tab(testing::LumraProcess& p, const std::string& condition, const std::string& target) {
  for (int i = 0; i < 1200; ++i) {
    if (tab(p, "!!(" + condition + ")", target) == true) return true;
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << "the tab never showed: " << condition;
  return false;
}

std::string UiSession::click_source(const std::string& selector) {
  // The pointer events a real click brings, then the click itself.
  return "(function(){var e=document.querySelector(" + js_text(selector) +
         ");if(!e)return false;var o={bubbles:true,cancelable:true,button:0,view:window};"
         "e.dispatchEvent(new MouseEvent('mousedown',o));e.dispatchEvent(new MouseEvent('mouseup',o));"
         "e.click();return true;})()";
}

bool UiSession::click(testing::LumraProcess& p, const std::string& selector) {
  const bool done = ui(p, click_source(selector)) == true;
  EXPECT_TRUE(done) << "nothing to click at " << selector;
  return done;
}

bool UiSession::press(testing::LumraProcess& p, const std::string& selector, unsigned int button) {
  // Scrolled to first only when it lies outside the window, as a person
  // scrolls to a button below the fold of a long panel. Read once it stands
  // still: a panel slides in, and under load its button was read half-way
  // and the click landed beside it.
  const std::string where = "(function(){var e=document.querySelector(" + js_text(selector) +
                            ");if(!e)return null;"
                            "for(var n=e;n;n=n.parentElement){if(n.getAnimations().some(function(a){"
                            "return a.playState==='running'&&isFinite(a.effect.getComputedTiming().endTime);}))"
                            "return 'moving';}"
                            "var r=e.getBoundingClientRect();"
                            "if(r.top<0||r.bottom>innerHeight){e.scrollIntoView({block:'nearest'});r=e.getBoundingClientRect();}"
                            "return [r.left+r.width/2,r.top+r.height/2];})()";
  json at = ui(p, where);
  for (int i = 0; i < 600 && at == "moving"; ++i) {
    std::this_thread::sleep_for(50ms);
    at = ui(p, where);
  }
  if (!at.is_array() || at.size() != 2) {
    ADD_FAILURE() << "nothing to press at " << selector;
    return false;
  }
  const double x = at[0].get<double>(), y = at[1].get<double>();
  // A popup of the UI page takes clicks only once the program has clipped
  // the UI view to it: until then the click would land on the page below.
  // Unclipped, the UI view lies under the page and takes clicks only beside
  // it (the bars): a popup shown by the UI page before the program took its
  // place is not yet clickable over the page.
  const auto takes_clicks = [x, y](const json& s) {
    const auto inside = [x, y](double left, double top, double right, double bottom) {
      return x >= left && x < right && y >= top && y < bottom;
    };
    const json& clip = s["ui_clip"];
    if (!clip.is_array()) {
      const json& tabs = s["tabs"];
      const bool any = s["active"].is_number() && s["active"].get<std::size_t>() < tabs.size();
      const json page = any ? active_tab(s)["bounds"] : json();
      if (!page.is_object()) return true;
      const double left = page["x"].get<double>(), top = page["y"].get<double>();
      return !inside(left, top, left + page["w"].get<double>(), top + page["h"].get<double>());
    }
    for (const json& r : clip) {
      if (inside(r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>())) return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(p, takes_clicks)) << selector << " never took clicks";
  // What the page makes of the click, for the message of a wait that fails.
  (void)ui(p, "window.__lumraPressLog||(window.__lumraPressLog=[],['pointerdown','mouseup','click'].forEach(function(t){"
              "document.addEventListener(t,function(e){var n=e.target;window.__lumraPressLog.push(t+' '+"
              "(n&&n.nodeName)+'.'+(n&&typeof n.className==='string'?n.className:'')+' at '+e.clientX+','+e.clientY+"
              "' +'+Math.round(performance.now()));if(window.__lumraPressLog.length>12)window.__lumraPressLog.shift();},"
              "true);}))");
  last_press = selector + " at " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
               " (page clock +" + ui(p, "Math.round(performance.now())").dump() + ")";
  const bool done = input_->click(x, y, button);
  EXPECT_TRUE(done) << "the main window was not found for a click";
  return done;
}

std::string UiSession::shown(const std::string& selector) {
  return "(function(){var e=document.querySelector(" + js_text(selector) +
         ");if(!e||e.closest('[hidden]'))return false;var r=e.getBoundingClientRect();"
         "return r.width>0&&r.height>0&&getComputedStyle(e).visibility!=='hidden';})()";
}

bool UiSession::steady_screenshot(testing::LumraProcess& p, const std::filesystem::path& path) {
  // The engines paint a moment after the document changed: take shots
  // until two in a row are the same picture.
  // The draft is this process's own: copies of a test may run side by side.
  const std::filesystem::path draft = path.string() + "." + std::to_string(::getpid()) + ".draft";
  std::string last;
  json answer;
  for (int i = 0; i < 100; ++i) {
    answer = ask(p, {{"op", "screenshot"}, {"path", draft.string()}});
    if (answer["ok"] != true) break;
    std::string now = testing::read_file(draft);
    if (!now.empty() && now == last) {
      std::filesystem::rename(draft, path);
      return true;
    }
    last = std::move(now);
    std::this_thread::sleep_for(100ms);
  }
  // A page that animates for good (the new-tab page's seasonal snow) never
  // holds still: its last picture is kept for people all the same.
  if (answer["ok"] == true && !last.empty()) {
    std::filesystem::rename(draft, path);
    std::cerr << "the window kept moving; the last picture is kept in " << path << "\n";
    return true;
  }
  std::filesystem::remove(draft);
  ADD_FAILURE() << "no picture of the window for " << path << " (last answer " << answer.dump() << ")";
  return false;
}

void UiSession::prepare_settings(const json& settings) {
  std::filesystem::create_directories(data());
  testing::write_file(data() / "store.json", json{{"version", 3}, {"settings", settings}}.dump());
}

void UiSession::type_address(testing::LumraProcess& p, const std::string& text) {
  const std::string field = "document.querySelector('[data-testid=address]')";
  ASSERT_TRUE(wait_ui(p, shown(testid("address"))));
  press(p, testid("address"));
  ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field));
  ASSERT_TRUE(wait_ui(p, field + ".select(),true"));
  keys(text);
  ASSERT_TRUE(wait_ui(p, field + ".value===" + json(text).dump()));
  key("Return");
}

void UiSession::open_typed(testing::LumraProcess& p, const std::string& url, const std::string& title) {
  type_address(p, url);
  ASSERT_TRUE(eventually(p, [&](const json& s) { return active_tab(s)["title"] == title; }));
}

void UiSession::open_address(testing::LumraProcess& p, const std::string& text) {
  type_address(p, text);
  ASSERT_TRUE(eventually(p, [&](const json& s) { return active_tab(s)["url"] == text && !active_tab(s)["loading"]; }));
}

void UiSession::answer_file_dialog(const std::string& title, const std::filesystem::path& file, bool open) {
  // The dialog gives no sign when it is ready for keys; until it closes the
  // keys are given again (Ctrl+A replaces what an early try left).
  const std::string script =
      "name=\"$2\"\n"
      "xdotool search --sync --onlyvisible --name \"$name\" >/dev/null || exit 1\n"
      "for attempt in 1 2 3 4 5 6; do\n"
      "  id=$(xdotool search --onlyvisible --name \"$name\" | head -n 1)\n"
      "  [ -n \"$id\" ] || exit 0\n"
      "  xdotool windowfocus --sync \"$id\" sleep 0.5 key --clearmodifiers " +
      std::string(open ? "ctrl+l sleep 0.5 key " : "") +
      "ctrl+a type --delay 20 \"$1\"\n"
      "  xdotool sleep 0.3 key Return\n"
      "  for wait in $(seq 40); do\n"
      "    xdotool search --onlyvisible --name \"$name\" >/dev/null || exit 0\n"
      "    sleep 0.25\n"
      "  done\n"
      "done\n"
      "exit 1\n";
  testing::TempDir scratch;
  std::ofstream(scratch / "answer.sh") << script;
  const std::string cmd =
      "timeout 120 sh '" + (scratch / "answer.sh").string() + "' '" + file.string() + "' '" + title + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

bool UiSession::press_in_tab(testing::LumraProcess& p, const std::string& selector) {
  const std::string where = "(function(){var e=document.querySelector(" + json(selector).dump() +
                            ");if(!e)return null;var r=e.getBoundingClientRect();"
                            "if(r.width<=0||r.height<=0)return null;return [r.left+r.width/2,r.top+r.height/2];})()";
  json at = tab(p, where);
  for (int i = 0; i < 600 && !at.is_array(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    at = tab(p, where);
  }
  const json bounds = active_tab(state(p))["bounds"];
  if (!at.is_array() || !bounds.is_object()) {
    ADD_FAILURE() << "nothing to press in the tab at " << selector;
    return false;
  }
  return click_at(bounds["x"].get<double>() + at[0].get<double>(), bounds["y"].get<double>() + at[1].get<double>());
}

}  // namespace lumra::e2e
