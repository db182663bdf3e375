// Tor chosen in the network panel with real clicks: the tab's page comes
// through the Tor stand-in, and once Tor is down nothing reaches the site
// directly.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <httplib.h>

#include "support/http_serve.hpp"
#include "support/live_processes.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class NetE2e : public UiSession {
 protected:
  void TearDown() override {
    EXPECT_EQ(testing::end_leftovers(data()), std::vector<pid_t>{}) << "a Tor of this test is left running";
    UiSession::TearDown();
  }

  void go(testing::LumraProcess& p, const std::string& address) {
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "a"});
    keys(address);
    key("Return");
  }
};

TEST_F(NetE2e, TorChosenInThePanelCarriesTheTabAndNothingGoesDirectOnceItIsDown) {
  httplib::Server site;
  std::atomic<int> page_hits{0}, later_hits{0};
  site.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    ++page_hits;
    res.set_content("<!doctype html><title>Через Tor</title><h1>Через Tor</h1>", "text/html; charset=utf-8");
  });
  site.Get("/later", [&](const httplib::Request&, httplib::Response& res) {
    ++later_hits;
    res.set_content("<!doctype html><title>Напрямую</title>", "text/html; charset=utf-8");
  });
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving = testing::serve_in_background(site);
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    ~Stop() { s.stop(); t.join(); }
  } stop{site, serving};

  const std::string standin = std::string(LUMRA_TESTS_DIR) + "/vpn/testing/tor_standin.py";
  prepare_settings({{"vpn_tor_path", standin}, {"restore_session", false}});
  auto p = start();

  // Menu → "Сеть и VPN" → Tor.
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-vpn"))));
  press(*p, testid("menu-vpn"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("vpn-route-tor"))));
  press(*p, testid("vpn-route-tor"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& vm = s["view_model"];
    return vm["vpnRoute"] == "tor" && vm["vpnBusy"] == false && vm["vpnActive"] == true;
  })) << state(*p)["view_model"]["vpnError"];
  EXPECT_EQ(state(*p)["view_model"]["vpnError"], "");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=vpn-route-tor]').getAttribute('aria-checked')==='true'"));
  press(*p, ".panel-vpn .panel-close");
  // As a user sees the panel go before clicking on: its closing hands the
  // keyboard to the page, which must come before the click into the bar.
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));

  // A site name the stand-in serves from this machine: only Tor can reach it.
  const std::string host = "site.test:" + std::to_string(port);
  go(*p, "http://" + host + "/page");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Через Tor"; }));
  EXPECT_GE(page_hits.load(), 1);
  const std::filesystem::path tor_data = data() / "tor-data";
  EXPECT_NE(testing::read_file(tor_data / "standin-connections.log").find(host), std::string::npos);

  // Tor goes down: the next page does not load, and nothing reaches the site.
  const int pid = std::stoi(testing::read_file(tor_data / "standin.pid"));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  go(*p, "http://" + host + "/later");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const json& t = s["tabs"][0];
    return t["loading"] == false && t["url"].get<std::string>().find("/later") != std::string::npos;
  })) << state(*p)["tabs"].dump() << " field: " << ui(*p, "[document.querySelector('[data-testid=address]').value, document.hasFocus()]")
      << " page has focus: " << tab(*p, "document.hasFocus()");
  EXPECT_EQ(later_hits.load(), 0);
  EXPECT_NE(state(*p)["tabs"][0]["title"], "Напрямую");
  finish(*p);
}

// The notice of a route change ends while the user types in the address
// bar: the keys stay there, and the typed address opens.
TEST_F(NetE2e, ANoticeThatEndsWhileTheUserTypesLeavesTheKeyboardInTheAddressBar) {
  httplib::Server site;
  for (const char* name : {"a", "b"}) {
    site.Get(std::string("/") + name, [name](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<!doctype html><title>Страница ") + name + "</title><p>" + name, "text/html; charset=utf-8");
    });
  }
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving = testing::serve_in_background(site);
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    ~Stop() { s.stop(); t.join(); }
  } stop{site, serving};
  prepare_settings({{"restore_session", false}});
  auto p = start();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  go(*p, base + "/a");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][0]["title"] == "Страница a"; }));

  // "Напрямую" in the network panel: its notice shows for a few seconds.
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-vpn"))));
  press(*p, testid("menu-vpn"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("vpn-route-off"))));
  press(*p, testid("vpn-route-off"));
  ASSERT_TRUE(wait_ui(*p, "!document.querySelector('.toast').hidden"));
  press(*p, ".panel-vpn .panel-close");
  // The closed panel gives the keyboard back to the page first.
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
  if (ui(*p, "document.querySelector('.toast').hidden") == true) GTEST_SKIP() << "the notice ended before the click";
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]') && document.hasFocus()"));
  // The notice goes; then the user types.
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.toast').hidden"));
  chord({"Control_L", "a"});
  keys(base + "/b");
  key("Return");
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][0]["title"] == "Страница b"; }))
      << ui(*p, "[document.querySelector('[data-testid=address]').value, document.hasFocus()]");
  finish(*p);
}

// Tor chosen where there is no tor program: the panel marks the route the
// tabs really take (direct), not the choice that could not be made.
TEST_F(NetE2e, TorThatCannotBeFoundLeavesDirectMarkedInThePanel) {
  // No tor on the search path either.
  const std::filesystem::path programs = data().parent_path() / "no-programs";
  std::filesystem::create_directories(programs);
  start_env["PATH"] = programs.string();
  prepare_settings({{"vpn_tor_path", (programs / "tor").string()}, {"restore_session", false}});
  auto p = start();

  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-vpn"))));
  press(*p, testid("menu-vpn"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("vpn-route-tor"))));
  press(*p, testid("vpn-route-tor"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& vm = s["view_model"];
    return vm["vpnRoute"] == "tor" && vm["vpnBusy"] == false && vm["vpnError"] != "";
  })) << state(*p)["view_model"].dump();
  EXPECT_EQ(state(*p)["view_model"]["vpnActive"], false);
  const auto checked = [](const std::string& route) {
    return "document.querySelector('[data-testid=vpn-route-" + route + "]').getAttribute('aria-checked')";
  };
  EXPECT_TRUE(wait_ui(*p, checked("off") + "==='true' && " + checked("tor") + "==='false'"))
      << ui(*p, checked("off")) << " " << ui(*p, checked("tor"));
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=vpn-state]').textContent"), "Вкладки открываются напрямую.");
  for (const char* route : {"proxy", "warp"}) EXPECT_EQ(ui(*p, checked(route)), "false") << route;
  finish(*p);
}

// The music proxy's address typed into its panel and checked there against
// a listener on this machine.
TEST_F(NetE2e, TheMusicProxyPanelChecksTheTypedAddress) {
  httplib::Server proxy;
  const int port = proxy.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving = testing::serve_in_background(proxy);
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    ~Stop() { s.stop(); t.join(); }
  } stop{proxy, serving};

  prepare_settings({{"restore_session", false}});
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-vpn"))));
  press(*p, testid("menu-vpn"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("vpn-open-music"))));
  press(*p, testid("vpn-open-music"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("music-proxy-host"))));
  press(*p, testid("music-proxy-host"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=music-proxy-host]')"));
  keys("127.0.0.1");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=music-proxy-host]').value==='127.0.0.1'"));
  press(*p, testid("music-proxy-port"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=music-proxy-port]')"));
  keys(std::to_string(port));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=music-proxy-port]').value===" + json(std::to_string(port)).dump()))
      << ui(*p, "document.querySelector('[data-testid=music-proxy-host]').value");
  press(*p, testid("music-proxy-test"));
  const std::string expected = "Прокси отвечает (127.0.0.1:" + std::to_string(port) + ").";
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=music-proxy-status]').textContent===" + json(expected).dump()))
      << ui(*p, "document.querySelector('[data-testid=music-proxy-status]').textContent");
  EXPECT_EQ(state(*p)["view_model"]["proxyHost"], "127.0.0.1");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
