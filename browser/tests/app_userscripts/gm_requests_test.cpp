// Userscript requests through the App on the fake backend: a page message
// starts a real request to a local server on 127.0.0.1, its events come back
// as worker results and reach the sending view; refusals answer at once,
// and a private route is never gone around.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/hub.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"
#include "app/tabs/close.hpp"
#include "platform/system/fake/fake_system.hpp"
#include "storage/profile_paths.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/inject.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A loopback port that nothing listens on: bound once, then closed.
int closed_port() {
  // The value-initialised address leaves sin_port at 0, so bind lets the system pick a free port.
  // Since listen is not called, a later connect to that port is refused instead of hanging.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // bind does not write the chosen port back into `a`; without this call the function would return
  // 0.
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Fixture with a local server, two userscripts on disk, an app that loaded them and one tab on a
// page they match. Tests send page messages with send(), then pump the loop by hand, because
// results from the workers reach the tab only when the test applies them.
class GmRequests : public test::AppFixture {
 protected:
  // The running test's name is part of the profile id, so tests of this suite don't share a
  // profile folder or its scripts.
  std::string profile() const {
    return std::string("gmreq-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The order matters: routes are registered before the server runs, the port is known before any
  // url() is built, and the script files exist before make_app, since the ids are looked up in the
  // first snapshot after it.
  void SetUp() override {
    test::AppFixture::SetUp();
    // The hit count is how tests prove that a refused request did not reach the server. Handlers
    // run on the server's threads, hence the atomic.
    api.Get("/data", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("тело", "text/plain; charset=utf-8");
    });
    // A missing Cookie header reads as an empty string, so "" in cookies_seen means a request
    // arrived without cookies, while an empty list means none arrived.
    api.Get("/seen", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      cookies_seen.push_back(req.get_header_value("Cookie"));
      res.set_content("ok", "text/plain");
    });
    api.Get("/away", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The lock covers only the shared list. far_url is read outside it, so a test must set
        // far_url before it sends the request.
        std::lock_guard lock(mutex);
        cookies_seen.push_back(req.get_header_value("Cookie"));
      }
      res.set_redirect(far_url);
    });
    // An answer that never ends, until the client goes away; not a text
    // type, so the server writes each piece at once instead of gathering
    // it into a compressed stream.
    api.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [](std::size_t, httplib::DataSink& sink) {
            // At most 1 KB every 20 ms: enough for a steady run of progress events, slow enough
            // not to flood the client while a test is looking on.
            const std::string chunk(1024, 'x');
            // The write fails once the client has gone; returning false ends the stream and leads
            // to the release callback below with success == false.
            if (!sink.write(chunk.data(), chunk.size())) return false;
            std::this_thread::sleep_for(20ms);
            return true;
          },
          // Ended before its end: the client went away.
          [this](bool success) {
            if (!success) endless_closed = true;
          });
    });
    port = api.bind_to_any_port("127.0.0.1");
    serving = testing::serve_in_background(api);

    const auto folder = storage::profile_dir(profile()) / "userscripts";
    std::filesystem::create_directories(folder);
    testing::write_file(folder / "net.user.js",
                        "// ==UserScript==\n// @name Сеть\n// @namespace test\n// @match https://a.test/*\n"
                        "// @grant GM_xmlhttpRequest\n// @connect 127.0.0.1\n// @connect 127.0.0.2\n"
                        "// ==/UserScript==\nrun();\n");
    // Same page match and grant but no @connect: a valid second sender, used to try to abort a
    // request it did not start.
    testing::write_file(folder / "other.user.js",
                        "// ==UserScript==\n// @name Чужой\n// @namespace test\n// @match https://a.test/*\n"
                        "// @grant GM_xmlhttpRequest\n// ==/UserScript==\nrun();\n");
    test::AppOptions options;
    options.profile_id = profile();
    auto fake = platform::system::fake::make_fake_system();
    // The plain pointer is kept before the services move into the options, so tests can still
    // queue dialog answers and read the dialog requests. It owns nothing.
    dialogs = fake.dialogs;
    options.system = std::move(fake.services);
    make_app(std::move(options));
    // Ids are given by the app, so they are found by script name. A script that failed to load
    // leaves its id empty, and the asserts below stop the test.
    for (const auto& s : *app().userscripts->snapshot()) {
      if (s.name == "Сеть") id = s.id;  // beside the scripts a new profile is seeded with
      if (s.name == "Чужой") other_id = s.id;
    }
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(other_id.empty());
    tab = open_tab("https://a.test/page");
  }
  // join would block for ever without stop first, and a thread left joinable would end the process
  // when destroyed. This also runs after a failed assert in SetUp, by which time the thread has
  // already started.
  void TearDown() override {
    api.stop();
    serving.join();
    test::AppFixture::TearDown();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  void send(const std::string& op, json members) { send_as(id, op, std::move(members)); }
  // Builds the message the way the injected script would: the token is derived from the app's
  // bridge secret for this very script id, so `script` and token match even when a test speaks for
  // the other script.
  void send_as(const std::string& script, const std::string& op, json members) {
    json m = {{"tw", "gm"},
              {"script", script},
              {"token", userscripts::script_token(app().protection.bridge_secret, script)},
              {"origin", "https://a.test"},
              {"href", "https://a.test/page"},
              {"op", op}};
    // Merged last, so a test's members win over a default with the same key.
    m.update(members);
    chrome::page_ipc_dispatch(app(), tab, false, m.dump(), "https://a.test/page");
  }

  // The events the page got so far for `req_id`.
  std::vector<json> delivered(const std::string& req_id) {
    // Rebuilt from the tab's full script record on each call, so the events stay in order of
    // arrival and asking twice gives the same ones again.
    std::vector<json> out;
    const std::string head = "window.__lumraGmDispatch && window.__lumraGmDispatch(" +
                             json(userscripts::dispatch_secret(app().protection.bridge_secret)).dump() + ", ";
    for (const auto& call : tab_record(tab).scripts) {
      if (!call.source.starts_with(head)) continue;
      // The call is the head, the JSON payload and two closing characters. Cutting head.size()
      // from the front and 2 from the end leaves just the JSON; if the dispatch call's form
      // changes, this must change with it.
      json payload = json::parse(call.source.substr(head.size(), call.source.size() - head.size() - 2));
      if (payload.value("reqId", "") == req_id) out.push_back(std::move(payload));
    }
    return out;
  }

  // Applies the workers' results as the loop does until `req_id` ended.
  json final_event(const std::string& req_id) {
    // The minute only bounds a hang; a normal run leaves the loop as soon as the last event for
    // the request is "load" or "error".
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Both steps are needed: the loop runs tasks queued for the main thread, such as a cookie
      // read a worker waits for, and the posted events carry results that reach the page through
      // handle_app_event.
      loop.run_pending();
      for (auto& e : posted()) handle_app_event(app(), std::move(e));
      auto events = delivered(req_id);
      if (!events.empty() && (events.back()["event"] == "load" || events.back()["event"] == "error"))
        return events.back();
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no final event for " << req_id;
    return {};
  }

  // Applies the workers' results as the loop does until `done` holds.
  template <typename F>
  bool pump_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The condition is tested before the deadline and before any pumping, so one that already
    // holds returns true at once.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.run_pending();
      for (auto& e : posted()) handle_app_event(app(), std::move(e));
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Waits for the main script's requests in this tab to drop to zero. It runs loop tasks but
  // applies no posted events, so a slot must come back without the page's event being handled.
  bool slots_free() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app().scripts.gm_limits->in_flight(tab, id) != 0) {
      loop.run_pending();
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  httplib::Server api;
  std::atomic<int> hits{0};
  // Guards cookies_seen, and in the redirect test also far_cookie, both written on server threads.
  std::mutex mutex;
  std::vector<std::string> cookies_seen;
  int port = 0;
  std::thread serving;
  // Set on a server thread when the /endless stream is cut off.
  std::atomic<bool> endless_closed{false};
  std::string far_url;  // where /away leads
  std::string id;
  std::string other_id;
  std::uint64_t tab = 0;
  platform::system::fake::FakeFileDialogs* dialogs = nullptr;
};

TEST_F(GmRequests, AnAdmittedRequestIsAnsweredInItsPage) {
  send("xhr", {{"reqId", "x1"}, {"url", url("/data")}});
  const json load = final_event("x1");
  ASSERT_EQ(load["event"], "load") << load.dump();
  EXPECT_EQ(load["text"], "тело");
  EXPECT_EQ(load["status"], 200);
  // final_event returns just the last event; the full list shows that the headers were reported
  // ahead of the body.
  const auto events = delivered("x1");
  EXPECT_EQ(events.front()["event"], "headers");
  EXPECT_TRUE(slots_free());

  // Refusals come at once, without a request.
  send("xhr", {{"reqId", "x2"}, {"url", "http://localhost:" + std::to_string(port) + "/data"}});
  // Nothing was pumped since the send, so the refusal was delivered inside it. localhost leads to
  // the same server, yet the host is compared as written with @connect.
  ASSERT_EQ(delivered("x2").size(), 1u);
  EXPECT_EQ(delivered("x2")[0],
            (json{{"type", "xhr"}, {"reqId", "x2"}, {"event", "error"}, {"error", "домен не разрешён в @connect"}}));
  // The host is allowed here, so the scheme alone causes the refusal; the answer's type follows
  // the operation, "download" instead of "xhr".
  send("download", {{"reqId", "d1"}, {"url", "ftp://127.0.0.1/x"}});
  EXPECT_EQ(delivered("d1").at(0)["error"], "разрешены только http(s)-адреса");
  EXPECT_EQ(delivered("d1").at(0)["type"], "download");
  // Without a reqId there is nobody to answer.
  const auto calls = tab_record(tab).scripts.size();
  send("xhr", {{"url", "ftp://127.0.0.1/x"}});
  // With no id to search by, the count of scripts run in the tab shows that nothing was sent back.
  EXPECT_EQ(tab_record(tab).scripts.size(), calls);
  // Only x1 got through; x2, d1 and the message without an id made no request.
  EXPECT_EQ(hits.load(), 1);
}

TEST_F(GmRequests, DownloadsLandInTheDownloadsFolderUnderASafeName) {
  testing::TempDir folder;
  app().downloads.folder = folder.path();
  send("download", {{"reqId", "d1"}, {"url", url("/data")}, {"name", "../../отчёт.txt"}});
  const json load = final_event("d1");
  ASSERT_EQ(load["event"], "load") << load.dump();
  // From "../../отчёт.txt" the leading dots go, each slash becomes "_" and so does each of the
  // five Cyrillic letters: "_", "..", then six underscores. No separator is left, so the file
  // cannot leave the folder.
  EXPECT_EQ(load["path"], (folder.path() / "_..______.txt").string());
  EXPECT_EQ(testing::read_file(folder.path() / "_..______.txt"), "тело");
  EXPECT_TRUE(slots_free());

  send("download", {{"reqId", "d2"}, {"url", url("/data")}, {"name", "../../отчёт.txt"}});
  // The name is taken by d1's file, so a number goes before the extension and the first file is
  // kept.
  EXPECT_EQ(final_event("d2")["path"], (folder.path() / "_..______ (1).txt").string());
}

TEST_F(GmRequests, SaveAsAsksWhereAndACancelAnswersThePage) {
  send("download", {{"reqId", "d1"}, {"url", url("/data")}, {"name", "a/b"}, {"saveAs", true}});
  // No answer is queued, which the fake dialog reports as a cancel. The suggested name "a/b" has
  // its slash replaced and, lacking an extension, gets ".bin".
  ASSERT_EQ(dialogs->save_requests.size(), 1u);
  EXPECT_EQ(dialogs->save_requests[0].title, "Сохранить файл скрипта");
  EXPECT_EQ(dialogs->save_requests[0].default_name, "a_b.bin");
  ASSERT_EQ(delivered("d1").size(), 1u);
  EXPECT_EQ(delivered("d1")[0]["error"], "сохранение отменено");
  // Checked without waiting: a cancelled dialog must leave no slot taken.
  EXPECT_EQ(app().scripts.gm_limits->in_flight(tab, id), 0);
  EXPECT_EQ(hits.load(), 0);

  // The chosen file is written over: the dialog already asked.
  testing::TempDir folder;
  testing::write_file(folder.path() / "chosen.txt", "old");
  dialogs->answers.push_back(folder.path() / "chosen.txt");
  send("download", {{"reqId", "d2"}, {"url", url("/data")}, {"saveAs", true}});
  const json load = final_event("d2");
  ASSERT_EQ(load["event"], "load") << load.dump();
  EXPECT_EQ(load["path"], (folder.path() / "chosen.txt").string());
  EXPECT_EQ(testing::read_file(folder.path() / "chosen.txt"), "тело");
}

TEST_F(GmRequests, TheTabsCookiesForTheAddressGoOnlyWhenTheSettingAllowsThem) {
  std::vector<std::string> asked;
  views().cookie_responder = [&](const std::string& address) -> platform::CookiesResult {
    asked.push_back(address);
    return std::vector<std::pair<std::string, std::string>>{{"sid", "1"}, {"b", "2"}};
  };
  // "(none)" keeps "no request arrived" apart from "arrived without cookies", which is the empty
  // string.
  const auto seen = [&] {
    std::lock_guard lock(mutex);
    return cookies_seen.empty() ? std::string("(none)") : cookies_seen.back();
  };
  app().store.settings.userscripts_cookies = false;
  send("xhr", {{"reqId", "x1"}, {"url", url("/seen")}, {"cookies", true}});
  ASSERT_EQ(final_event("x1")["event"], "load");
  EXPECT_EQ(seen(), "");
  // With the setting off the store is not even asked, although the script wanted cookies.
  EXPECT_TRUE(asked.empty());

  app().store.settings.userscripts_cookies = true;
  send("xhr", {{"reqId", "x2"}, {"url", url("/seen")}, {"cookies", true}});
  ASSERT_EQ(final_event("x2")["event"], "load");
  EXPECT_EQ(seen(), "sid=1; b=2");
  EXPECT_EQ(asked, std::vector<std::string>{url("/seen")}) << "the request's address, not the page's";

  // The setting is still on, so here the script's own choice keeps the cookies out.
  send("xhr", {{"reqId", "x3"}, {"url", url("/seen")}, {"cookies", false}});
  ASSERT_EQ(final_event("x3")["event"], "load");
  EXPECT_EQ(seen(), "");

  // A read that fails only leaves the cookie out.
  views().cookie_responder = [](const std::string&) -> platform::CookiesResult { return std::unexpected("нет"); };
  send("xhr", {{"reqId", "x4"}, {"url", url("/seen")}, {"cookies", true}});
  ASSERT_EQ(final_event("x4")["event"], "load");
  EXPECT_EQ(seen(), "");
  EXPECT_TRUE(slots_free());

  // The tab closes while its cookies are read: the slot still goes back.
  send("xhr", {{"reqId", "x5"}, {"url", url("/seen")}, {"cookies", true}});
  tabs::AppTabsHost host(app(), app().tabs);
  tabs::Tabs t{app().tabs, host};
  // The loop has not run since x5 was sent, so whatever is still pending for it finds the tab
  // gone.
  tabs::close_tab(t, tab);
  EXPECT_TRUE(slots_free());
}

// A redirect to another host carries that host's cookies from the tab's
// own store, read on the main thread while the worker waits; the first
// address keeps its own.
TEST_F(GmRequests, ARedirectCarriesTheCookiesOfTheAddressItLandsOn) {
  httplib::Server far;
  // A start value no server could have received, so a redirect that was not followed cannot pass
  // for one without cookies.
  std::string far_cookie = "(not reached)";
  far.Get("/seen", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    far_cookie = req.get_header_value("Cookie");
    res.set_content("far", "text/plain");
  });
  // Another loopback address makes this a different host for cookies and @connect while all
  // traffic stays on the machine.
  const int far_port = far.bind_to_any_port("127.0.0.2");
  auto far_serving = testing::serve_in_background(far);
  far_url = "http://127.0.0.2:" + std::to_string(far_port) + "/seen";

  std::vector<std::string> asked;
  views().cookie_responder = [&](const std::string& address) -> platform::CookiesResult {
    asked.push_back(address);
    if (userscripts::url_host(address) == "127.0.0.2")
      return std::vector<std::pair<std::string, std::string>>{{"far", "2"}};
    return std::vector<std::pair<std::string, std::string>>{{"near", "1"}};
  };
  app().store.settings.userscripts_cookies = true;
  send("xhr", {{"reqId", "x1"}, {"url", url("/away")}, {"cookies", true}});
  const json load = final_event("x1");
  ASSERT_EQ(load["event"], "load") << load.dump();
  EXPECT_EQ(load["finalUrl"], far_url);
  EXPECT_EQ(load["text"], "far");
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(cookies_seen.back(), "near=1");
    EXPECT_EQ(far_cookie, "far=2");
  }
  // One read per address, in the order of the hops: the second happens only once the redirect's
  // target is known.
  EXPECT_EQ(asked, (std::vector<std::string>{url("/away"), far_url}));

  // Switched off after the first address was read: the redirect's gets none.
  views().cookie_responder = [&](const std::string& address) -> platform::CookiesResult {
    // The switch flips during the read for the first hop, so the second hop passes only if the
    // setting is looked at again for each address.
    if (address == url("/away")) app().store.settings.userscripts_cookies = false;
    return std::vector<std::pair<std::string, std::string>>{{"near", "1"}};
  };
  send("xhr", {{"reqId", "x2"}, {"url", url("/away")}, {"cookies", true}});
  ASSERT_EQ(final_event("x2")["event"], "load");
  {
    std::lock_guard lock(mutex);
    // The first request left "far=2" here; the empty value shows that the second also reached the
    // far server, without cookies.
    EXPECT_EQ(far_cookie, "");
  }
  EXPECT_TRUE(slots_free());
  far.stop();
  far_serving.join();
}

// Only the script that started a request, from its page, stops it; then the
// transfer ends and its server sees the connection go.
TEST_F(GmRequests, AnAbortFromTheStartingScriptStopsTheTransfer) {
  send("xhr", {{"reqId", "x1"}, {"url", url("/endless")}});
  const auto progress = [&] {
    std::size_t n = 0;
    for (const auto& e : delivered("x1")) n += e["event"] == "progress" ? 1 : 0;
    return n;
  };
  // Waiting for a first piece makes sure the transfer is under way, so the aborts below meet a
  // running request.
  ASSERT_TRUE(pump_until([&] { return progress() > 0; }));
  EXPECT_EQ(app().scripts.gm_aborts->running(), 1u);

  // Another script, another id, a message without one: the body keeps coming.
  send_as(other_id, "abort", {{"reqId", "x1"}});
  send("abort", {{"reqId", "x9"}});
  send("abort", json::object());
  // Counted after the three stray aborts; only growth past this number proves that the stream
  // outlived them.
  const std::size_t before = progress();
  ASSERT_TRUE(pump_until([&] { return progress() > before; }));
  EXPECT_FALSE(endless_closed.load());

  send("abort", {{"reqId", "x1"}});
  const json end = final_event("x1");
  EXPECT_EQ(end["error"], "запрос прерван") << end.dump();
  // The server learns of the abort at a failed write, which may come after the page got its error,
  // so this has to be waited for.
  EXPECT_TRUE(pump_until([&] { return endless_closed.load(); }));
  EXPECT_TRUE(slots_free());
  EXPECT_TRUE(pump_until([&] { return app().scripts.gm_aborts->running() == 0; }));
}

TEST_F(GmRequests, APrivateRouteIsNeverGoneAround) {
  // A private session whose bridge is not up: nothing may leave.
  app().net.vpn.private_tor = true;
  send("xhr", {{"reqId", "x1"}, {"url", url("/data")}});
  // Refused inside the send, with no worker started, so no pumping is needed.
  ASSERT_EQ(delivered("x1").size(), 1u);
  EXPECT_EQ(delivered("x1")[0]["error"], "частная сеть ещё не готова: запрос не отправлен");

  // Tabs on a bridge: the request goes to that bridge, here one that is closed.
  const int closed = closed_port();
  app().net.vpn.tabs_port = static_cast<std::uint16_t>(closed);
  send("xhr", {{"reqId", "x2"}, {"url", url("/data")}});
  const json failed = final_event("x2");
  // Only the prefix is compared, as the rest is the text of the network failure itself.
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with("сеть: ")) << failed.dump();
  // The target server is up and would have answered a direct connection, so zero hits over both
  // requests shows there was no fallback past the bridge.
  EXPECT_EQ(hits.load(), 0);
  EXPECT_TRUE(slots_free());
}

}  // namespace
}  // namespace lumra::app
