// A page's downloads in the running program: written to the downloads
// folder under the server's name, listed after a restart, and a dangerous
// type held back until the user allows it once.
#include <gtest/gtest.h>

#include <httplib.h>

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
#include "support/http_serve.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const char* const kIsolated[] = {"LUMRA_DATA_DIR", "LUMRA_PRIVATE_TOR", "LUMRA_STARTUP_TRACE", "LUMRA_PERF_TRACE",
                                 "XDG_DATA_HOME",  "XDG_CONFIG_HOME",   "TMPDIR",              "LUMRA_CDP_PORT",
                                 "FENIK_CDP_PORT"};

constexpr std::size_t kReportSize = 250'000;

// Serves /files/<name> as an attachment of that name.
class FileServer {
 public:
  FileServer() {
    server_.Get(R"(/files/([A-Za-z0-9_.-]+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
      res.set_content(std::string(name == "report.bin" ? kReportSize : 4096, 'x'), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
  }
  ~FileServer() {
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/files/" + name;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class DownloadsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run under xvfb-run";
    // The program's windows get an X server of their own: other tests' windows
    // would take the focus away (closing popups) and cover their pixels.
    testing::PrivateDisplay::use("1600x1000x24");
    // The user's Downloads folder, as the desktop names it, is the test's own.
    fs::create_directories(home() / ".config");
    testing::write_file(home() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  }

  std::unique_ptr<testing::LumraProcess> start(std::vector<std::string> args = {}) {
    testing::ProcessOptions o;
    o.binary = LUMRA_BINARY;
    o.args = std::move(args);
    o.args.insert(o.args.end(), {"--update-feed", "http://127.0.0.1:9/releases/latest"});
    o.env.emplace("LUMRA_DATA_DIR", base.path().string());
    o.env.emplace("HOME", home().string());
    o.unset.assign(std::begin(kIsolated), std::end(kIsolated));
    auto p = std::make_unique<testing::LumraProcess>(std::move(o));
    EXPECT_TRUE(p->wait_driver(60s)) << "the test driver did not answer";
    return p;
  }

  static json ask(testing::LumraProcess& p, const json& request) {
    auto line = p.request(request.dump());
    EXPECT_TRUE(line.has_value()) << request.dump();
    return line ? json::parse(*line) : json::object();
  }

  // The download list as the UI page holds it.
  static json listed(testing::LumraProcess& p) {
    const json answer = ask(p, {{"op", "script"},
                                {"target", "ui"},
                                {"source", "JSON.stringify((window.__lumraState && window.__lumraState().downloads) || [])"}});
    return answer.contains("result") && answer["result"].is_string() ? json::parse(answer["result"].get<std::string>())
                                                                       : json::array();
  }

  // Polls the UI page's list until `holds` is true for it.
  static json wait_list(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
    json list;
    for (int i = 0; i < 600; ++i) {
      list = listed(p);
      if (holds(list)) return list;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the list never held: " << list.dump();
    return list;
  }

  static void wait_ready(testing::LumraProcess& p) {
    for (int i = 0; i < 600; ++i) {
      if (ask(p, {{"op", "state"}})["state"]["ui_ready"] == true) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the UI page never became ready";
  }

  // Closes the window as its close button does. With every download
  // finished and one tab, nothing may hold the window: a close dialog here
  // is a fault, reported with what the program holds, and then answered as
  // the user would so the program still ends.
  static void close(testing::LumraProcess& p) {
    EXPECT_EQ(ask(p, {{"op", "close"}})["ok"], true);
    for (int i = 0; i < 600 && p.running(); ++i) {
      // The program may end between the check and the request: no answer then.
      const auto line = p.request(json{{"op", "state"}}.dump());
      if (!line) break;
      // A program already on its way out may answer without a state.
      const json answer = json::parse(*line, nullptr, false);
      if (!answer.is_object() || !answer.contains("state")) break;
      const json& state = answer["state"];
      if (state.contains("open_panel") && state["open_panel"] == "close") {
        ADD_FAILURE() << "closing asked for confirmation; tabs: " << state["tabs"].dump()
                      << " downloads: " << listed(p).dump();
        ask(p, {{"op", "script"}, {"target", "ui"}, {"source", "window.ipc.postMessage('{\"cmd\":\"quit\"}'), true"}});
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(p.wait_exit(30s), 0);
  }

  // Polls the program's tabs until `holds` is true for them.
  static bool wait_tabs(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
    for (int i = 0; i < 600; ++i) {
      if (holds(ask(p, {{"op", "state"}})["state"]["tabs"])) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static bool on_address(const json& tabs, const std::string& url) {
    for (const json& t : tabs)
      if (t.value("url", "") == url) return true;
    return false;
  }

  static json entry_named(const json& list, const std::string& name) {
    for (const json& d : list)
      if (d.value("name", "") == name) return d;
    return json();
  }

  // The state of the entry of that name, "" when none.
  static std::string state_of(const json& list, const std::string& name) {
    const json d = entry_named(list, name);
    return d.is_object() ? d.value("state", "") : "";
  }

  fs::path home() const { return base.path() / "home"; }
  fs::path folder() const { return home() / "Downloads" / "LUMRA"; }

  testing::TempDir base;
  FileServer server;
};

TEST_F(DownloadsE2e, AnAttachmentLandsInTheDownloadsFolderAndIsListedFinishedAfterARestart) {
  {
    auto p = start({server.url("report.bin")});
    wait_ready(*p);
    const json list = wait_list(*p, [](const json& l) { return state_of(l, "report.bin") == "completed"; });
    const json d = entry_named(list, "report.bin");
    ASSERT_TRUE(d.is_object()) << testing::read_file(base.path() / "Lumra" / "logs" / "lumra.log");
    EXPECT_EQ(d["bytes"], kReportSize);
    EXPECT_EQ(d["path"], (folder() / "report.bin").string());
    ASSERT_TRUE(fs::exists(folder() / "report.bin"));
    EXPECT_EQ(fs::file_size(folder() / "report.bin"), kReportSize);
    // The tab shows no page of the file, so the session does not keep its address.
    EXPECT_TRUE(wait_tabs(*p, [&](const json& tabs) { return !on_address(tabs, server.url("report.bin")); }))
        << "the tab still holds the file's address";
    close(*p);
  }
  auto p = start();
  wait_ready(*p);
  const json list = wait_list(*p, [](const json& l) { return !entry_named(l, "report.bin").is_null(); });
  EXPECT_EQ(entry_named(list, "report.bin")["state"], "completed");
  // The restored session downloads nothing again.
  const json st = ask(*p, {{"op", "state"}});
  ASSERT_TRUE(st.contains("state")) << "DEBUG running=" << p->running() << " answer=" << st.dump() << "\n"
                                    << testing::read_file(base.path() / "Lumra" / "logs" / "lumra.log");
  EXPECT_FALSE(on_address(st["state"]["tabs"], server.url("report.bin")));
  close(*p);
  EXPECT_FALSE(fs::exists(folder() / "report (1).bin"));
}

TEST_F(DownloadsE2e, ADangerousTypeWaitsForAllowOnce) {
  auto p = start({server.url("setup.exe")});
  wait_ready(*p);
  const json list = wait_list(*p, [](const json& l) { return state_of(l, "setup.exe") == "blocked"; });
  const json blocked = entry_named(list, "setup.exe");
  ASSERT_TRUE(blocked.is_object()) << testing::read_file(base.path() / "Lumra" / "logs" / "lumra.log");
  EXPECT_FALSE(blocked.value("reason", "").empty()) << list.dump();
  EXPECT_FALSE(fs::exists(folder() / "setup.exe"));

  // The panel's "allow once", as the page sends it.
  const std::string command = json{{"cmd", "download"}, {"id", blocked["id"]}, {"action", "resume"}}.dump();
  ask(*p, {{"op", "script"}, {"target", "ui"}, {"source", "window.ipc.postMessage(" + json(command).dump() + "), true"}});
  wait_list(*p, [](const json& l) { return state_of(l, "setup.exe") == "completed"; });
  ASSERT_TRUE(fs::exists(folder() / "setup.exe"));
  EXPECT_EQ(fs::file_size(folder() / "setup.exe"), 4096u);
  close(*p);
}

}  // namespace
}  // namespace lumra::e2e
