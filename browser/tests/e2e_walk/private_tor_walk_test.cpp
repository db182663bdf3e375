// The private Tor window walked through as a user (three sites typed into
// the address bar, every side panel opened, a file downloaded) against a
// site that records every request it gets: nothing the window does leaves
// off the route.
//
// How a request off the route is seen, without privileges: the sites have
// names under ".test". The Tor stand-in resolves them itself and connects
// to the site from 127.0.0.2; the program's own resolver is watched by a
// library loaded into it (name_watch), which writes down every name asked
// for and resolves ".test" names to 127.0.0.1. A request that goes around
// the route therefore shows twice: as a name the program looked up, and as
// a request that reached the site from 127.0.0.1. A request that never
// came shows as an expected one the site did not record.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "panel_steps.hpp"
#include "support/http_serve.hpp"
#include "support/engine_files.hpp"
#include "support/live_processes.hpp"
#include "support/red_square_png.hpp"
#include "support/temp_dir.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

using testing::kRedSquarePng;

struct Seen {
  std::string from;  // the peer's address
  std::string host;  // the Host header without its port
  std::string path;
};

// One server on 127.0.0.1 for every ".test" site, told apart by the Host
// header; every request is recorded before it is answered.
class RecordingSites {
 public:
  RecordingSites() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::string host = req.get_header_value("Host");
      host = host.substr(0, host.rfind(':'));
      std::lock_guard lock(mutex_);
      seen_.push_back({req.remote_addr, host, req.path});
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      std::string host = req.get_header_value("Host");
      host = host.substr(0, host.rfind(':'));
      res.set_content(page(host), "text/html; charset=utf-8");
    });
    // Each site's icon, and a picture. None allows other sites to read it
    // (no CORS): the icon that another site serves still shows.
    for (const char* path : {"/icons/a.png", "/favicon.ico", "/c.png", "/img/a.png"}) {
      server_.Get(path, [](const httplib::Request&, httplib::Response& res) { res.set_content(kRedSquarePng, "image/png"); });
    }
    server_.Get("/files/report.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.bin\"");
      res.set_content(std::string(200'000, 'x'), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = testing::serve_in_background(server_);
  }
  ~RecordingSites() {
    server_.stop();
    thread_.join();
  }
  RecordingSites(const RecordingSites&) = delete;
  RecordingSites& operator=(const RecordingSites&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string origin(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port_);
  }
  [[nodiscard]] std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] bool saw(const std::string& host, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(seen_, [&](const Seen& s) { return s.host == host && s.path == path; });
  }

 private:
  std::string page(const std::string& host) const {
    const std::string port = std::to_string(port_);
    if (host == "a.test") {
      // Names a page hands the engine without loading them: a prefetch
      // looks them up, which a private window must not do on this machine.
      return "<!doctype html><html><head><title>Сайт А</title><link rel=icon href=/icons/a.png>"
             "<link rel=dns-prefetch href=//prefetch.test><link rel=preconnect href=http://preconnect.test:" + port +
             "></head><body><h1>Сайт А</h1><img src=/img/a.png width=16 height=16>"
             "<p><a href=http://linked.test:" + port + "/>Ссылка на другой сайт</a></p>"
             // What a page's script reaches by itself: another site by fetch
             // and by a socket, and a STUN server by the real-time API.
             "<script>try{fetch('http://fetch.test:" + port + "/beacon',{mode:'no-cors'});}catch(e){}"
             "try{new WebSocket('ws://socket.test:" + port + "/ws');}catch(e){}"
             "try{var pc=new RTCPeerConnection({iceServers:[{urls:'stun:stun.test:" + port + "'}]});"
             "pc.createDataChannel('d');pc.createOffer().then(function(o){return pc.setLocalDescription(o);});}"
             "catch(e){}</script></body></html>";
    }
    if (host == "b.test") {
      // No icon named: the site's /favicon.ico.
      return "<!doctype html><html><head><title>Сайт Б</title></head><body><h1>Сайт Б</h1></body></html>";
    }
    if (host == "c.test") {
      return "<!doctype html><html><head><title>Сайт В</title><link rel=icon href=http://icons.test:" + port +
             "/c.png></head><body><h1>Сайт В</h1><p><a id=dl href=/files/report.bin>Скачать отчёт</a></p>"
             "</body></html>";
    }
    return "<!doctype html><title>" + host + "</title>";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

struct Lookup {
  std::string pid;
  std::string process;
  std::string name;
};

std::vector<Lookup> read_lookups(const fs::path& log) {
  std::vector<Lookup> out;
  std::istringstream lines(testing::read_file(log));
  for (std::string line; std::getline(lines, line);) {
    const auto a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

std::string describe(const std::vector<Seen>& seen) {
  std::string text;
  for (const Seen& s : seen) text += "\n  " + s.from + " " + s.host + s.path;
  return text;
}

class RouteWalk : public PanelSteps {
 protected:
  void SetUp() override {
    PanelSteps::SetUp();
    if (IsSkipped()) return;
    // Downloads go to the test's own Downloads folder.
    fs::create_directories(home() / ".config");
    testing::write_file(home() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    start_env["HOME"] = home().string();
    start_env["TMPDIR"] = temp_.path().string();
    start_env["LD_PRELOAD"] = LUMRA_NAME_WATCH;
    start_env["LUMRA_NAME_WATCH_LOG"] = names_log().string();
    start_env["LUMRA_TOR"] = std::string(LUMRA_TESTS_DIR) + "/vpn/testing/tor_standin.py";
    start_env["TOR_STANDIN_PID_FILE"] = (temp_.path() / "tor.pid").string();
  }
  void TearDown() override {
    EXPECT_EQ(testing::end_leftovers(temp_.path()), std::vector<pid_t>{}) << "a Tor of this test is left running";
    PanelSteps::TearDown();
  }

  [[nodiscard]] fs::path home() const { return data().parent_path() / "home"; }
  [[nodiscard]] fs::path names_log() const { return data().parent_path() / "names.log"; }

  // The names the program itself looked up, Tor's own lookups left out.
  [[nodiscard]] std::vector<Lookup> own_lookups() const {
    const std::string tor = testing::read_file(temp_.path() / "tor.pid");
    std::vector<Lookup> out;
    for (Lookup& l : read_lookups(names_log()))
      if (tor.find(l.pid + "\n") != 0 && tor.find("\n" + l.pid + "\n") == std::string::npos) out.push_back(std::move(l));
    return out;
  }

  // What the Tor stand-in was asked to connect to, while the private
  // session's folder is still there.
  [[nodiscard]] std::string tor_connections() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(temp_.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().filename() == "standin-connections.log") return testing::read_file(it->path());
    }
    return "";
  }

  // The download list as the UI page holds it.
  static json downloads(testing::LumraProcess& p) {
    const json text = ui(p, "JSON.stringify((window.__lumraState && window.__lumraState().downloads) || [])");
    return text.is_string() ? json::parse(text.get<std::string>(), nullptr, false) : json::array();
  }

  // Ctrl+T from the address bar, then the address typed into the new tab.
  void open_in_new_tab(testing::LumraProcess& p, const std::string& url, const std::string& title) {
    const std::size_t before = state(p)["tabs"].size();
    bar_keys(p, {"Control_L", "t"});
    ASSERT_TRUE(eventually(p, [&](const json& s) {
      return s["tabs"].size() == before + 1 && active_tab(s)["url"] == "lumra://newtab";
    }));
    open_typed(p, url, title);
  }

  testing::TempDir temp_;
};

TEST_F(RouteWalk, ThePrivateTorWindowSendsNothingAroundTheRouteOnAWalkThroughSitesPanelsAndADownload) {
  RecordingSites sites;
  ASSERT_GT(sites.port(), 0);
  // The update check and the filter lists point at sites of their own, so
  // a check made around the route would show as a lookup; the checks made
  // at start, before Tor is up, are not made at all.
  auto p = start({"--private-tor", "--update-feed", "https://updates.test:" + std::to_string(sites.port()) + "/latest",
                  "--adblock-source", "https://rules.test:" + std::to_string(sites.port()) + "/list"});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& vm = s["view_model"];
    return vm["vpnPrivateTor"] == true && vm["vpnActive"] == true;
  })) << state(*p)["view_model"]["vpnError"];

  // Three sites, the second and third each in a tab of its own.
  open_typed(*p, sites.origin("a.test") + "/", "Сайт А");
  open_in_new_tab(*p, sites.origin("b.test") + "/", "Сайт Б");
  open_in_new_tab(*p, sites.origin("c.test") + "/", "Сайт В");
  if (HasFatalFailure()) return;
  // Each tab shows its site's icon, the engine's, loaded on the route; the
  // third from another host that allows no other site to read it.
  EXPECT_TRUE(wait_ui(*p, "(function(){var t=document.querySelectorAll('[data-testid=tab]');return t.length===3&&"
                          "[].every.call(t,function(e){var i=e.querySelector('img.fav');"
                          "return !!i&&i.src.indexOf('data:image/png;base64,')===0;});})()"))
      << ui(*p, "[].map.call(document.querySelectorAll('[data-testid=tab]'),function(e){return e.innerHTML;})");

  // A file from the third site, by a click on its link.
  ASSERT_TRUE(press_in_tab(*p, "#dl"));
  const auto finished = [](const json& list) {
    return list.is_array() && std::ranges::any_of(list, [](const json& d) {
             return d.value("name", "") == "report.bin" && d.value("state", "") == "completed";
           });
  };
  json list = downloads(*p);
  for (int i = 0; i < 1200 && !finished(list); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    list = downloads(*p);
  }
  EXPECT_TRUE(finished(list)) << list.dump();
  EXPECT_TRUE(fs::exists(home() / "Downloads" / "LUMRA" / "report.bin"));

  // A login of the third site, so the address bar shows its key.
  command(*p, {{"cmd", "vaultCreate"}, {"password", ""}, {"repeat", ""}});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Хранилище паролей создано."; }));
  command(*p, {{"cmd", "vaultSave"}, {"origin", sites.origin("c.test")}, {"username", "walker"}, {"password", "walk-pass-1"}});
  command(*p, {{"cmd", "closePanel"}});
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-key"))));

  // Every side panel, from where a user opens it.
  std::vector<std::string> unopened;
  for (const std::string name : kPanels) {
    SCOPED_TRACE(name);
    const Opened opened = open_panel(*p, name);
    if (opened == Opened::failed) return;
    if (opened == Opened::no_opener) {
      unopened.push_back(name);
      continue;
    }
    close_panel(*p);
    if (HasFatalFailure()) return;
  }
  for (const auto& name : unopened) ADD_FAILURE() << "no button or key opens " << name;

  // A request of the program's own, asked for by a click: the update check.
  ASSERT_EQ(open_panel(*p, "about"), Opened::yes);
  press_shown(*p, "[data-panel=about] .about-actions button");
  const std::string update_target = "updates.test:" + std::to_string(sites.port());
  for (int i = 0; i < 1200 && tor_connections().find(update_target) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["updateChecking"] == false; }));

  const std::string connections = tor_connections();
  const std::vector<Seen> seen = sites.seen();
  // The icons the tabs showed stayed in memory: none in the session's folder.
  const std::vector<fs::path> kept_icons = testing::icon_databases(temp_.path());
  finish(*p);
  EXPECT_EQ(kept_icons, std::vector<fs::path>{}) << "a private session's icons on disk";

  // Nothing reached the sites but through Tor.
  for (const Seen& s : seen) EXPECT_EQ(s.from, "127.0.0.2") << s.host << s.path << " came around the route";
  // No name was looked up on this machine (a prefetch included).
  for (const Lookup& l : own_lookups())
    ADD_FAILURE() << l.process << " (" << l.pid << ") looked up " << l.name << " around the route";
  // Everything the pages asked for came, each site's icon included.
  const struct {
    const char* host;
    const char* path;
  } expected[] = {{"a.test", "/"},          {"a.test", "/icons/a.png"}, {"a.test", "/img/a.png"},
                  {"fetch.test", "/beacon"}, {"socket.test", "/ws"},      {"b.test", "/"},
                  {"b.test", "/favicon.ico"}, {"c.test", "/"},           {"icons.test", "/c.png"},
                  {"c.test", "/files/report.bin"}};
  for (const auto& e : expected)
    EXPECT_TRUE(sites.saw(e.host, e.path)) << e.host << e.path << " never came; the sites saw:" << describe(seen);
  for (const char* host : {"a.test", "b.test", "c.test", "icons.test", "updates.test"})
    EXPECT_NE(connections.find(std::string(host) + ":" + std::to_string(sites.port())), std::string::npos)
        << host << " not asked of Tor: " << connections;
}

// The watch itself, on a window without a route: a page typed into the
// address bar is looked up by the engine on this machine and reaches the
// site from 127.0.0.1. Without this the walk above could pass blind.
TEST_F(RouteWalk, AWindowWithoutARouteIsSeenGoingDirect) {
  RecordingSites sites;
  ASSERT_GT(sites.port(), 0);
  prepare_settings({{"restore_session", false}});
  auto p = start();
  open_typed(*p, sites.origin("b.test") + "/", "Сайт Б");
  const std::vector<Seen> seen = sites.seen();
  finish(*p);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().from, "127.0.0.1") << describe(seen);
  const std::vector<Lookup> lookups = own_lookups();
  EXPECT_TRUE(std::ranges::any_of(lookups, [](const Lookup& l) { return l.name == "b.test"; }))
      << testing::read_file(names_log());
}

}  // namespace
}  // namespace lumra::e2e
