// The data-cleaning and ad-blocking panels of the running program, opened
// from the menu and pressed by hand: the sites the engine keeps data for,
// one of them cleared, and the rules' buttons against a local stand-in.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class PrivacyPanels : public UiSession {
 protected:
  static json active(const json& s) { return active_tab(s); }
  void open_from_menu(testing::LumraProcess& p, const std::string& item, const std::string& panel) {
    ASSERT_TRUE(wait_ui(p, shown(testid("menu"))));
    press(p, testid("menu"));
    ASSERT_TRUE(wait_ui(p, shown(testid(item))));
    press(p, testid(item));
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["open_panel"] == panel; }));
  }
  // The panel's body scrolls: a button below its fold is scrolled up
  // first, as a user would.
  static void bring_up(testing::LumraProcess& p, const std::string& selector) {
    const std::string e = "document.querySelector(" + json(selector).dump() + ")";
    ASSERT_TRUE(wait_ui(p, "!!" + e));
    (void)ui(p, "(function(){var e=" + e + ",b=e.closest('.panel-body');"
                "b.scrollTop+=e.getBoundingClientRect().top-b.getBoundingClientRect().top-b.clientHeight/2;return true;})()");
  }
  static bool status_is(testing::LumraProcess& p, const std::string& text) {
    return eventually(p, [&](const json& s) { return s["status"] == text; });
  }
  static bool vm_on(const json& s, const std::string& key) {
    const json& vm = s["view_model"];
    return vm.is_object() && vm.contains(key) && vm[key] == true;
  }
  static std::string text_of(const std::string& id) {
    return "(document.querySelector('[data-testid=" + id + "]')||{}).textContent||''";
  }
};

TEST_F(PrivacyPanels, TheCleanPanelListsASiteThatSetACookieAndClearsIt) {
  LocalSite site;
  site.document("set", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Печенье</title></head><body>"
                       "<script>document.cookie='kept=yes; max-age=3600; path=/';</script></body></html>");
  auto p = start();
  open_typed(*p, site.url("set"), "Печенье");
  ASSERT_TRUE(wait_tab(*p, "document.cookie.includes('kept=yes')"));

  open_from_menu(*p, "menu-clean", "clean");
  // Opening the panel counts the sites: the local one keeps a cookie.
  const std::string row = "[data-testid=clean-usage-row][data-host=\"127.0.0.1\"]";
  ASSERT_TRUE(wait_ui(*p, shown(row))) << ui(*p, text_of("clean-usage")) << state(*p)["status"];
  EXPECT_EQ(state(*p)["status"], "Подсчёт места сайтов готов.");
  EXPECT_NE(ui(*p, "document.querySelector('" + row + "').textContent").get<std::string>().find("cookies"),
            std::string::npos);

  bring_up(*p, row + " [data-testid=clean-usage-clear]");
  press(*p, row + " [data-testid=clean-usage-clear]");
  ASSERT_TRUE(wait_ui(*p, shown(".dialog-actions .btn.primary")));
  press(*p, ".dialog-actions .btn.primary");
  ASSERT_TRUE(status_is(*p, "Данные 127.0.0.1 удалены. История по этому сайту тоже очищена."));
  EXPECT_TRUE(wait_ui(*p, "!document.querySelector('" + row + "')"));
  // The engine forgot the cookie: the open page of the site reads none.
  EXPECT_TRUE(wait_tab(*p, "!document.cookie.includes('kept=yes')")) << tab(*p, "document.cookie");

  // Counted again, the site keeps no cookie any more (the open page may
  // still hold something in the engine's memory).
  bring_up(*p, testid("clean-usage-scan"));
  press(*p, testid("clean-usage-scan"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["status"] == "Сайты не занимают заметного места." || s["status"] == "Подсчёт места сайтов готов.";
  }));
  EXPECT_TRUE(wait_ui(*p, "!((document.querySelector('" + row + "')||{}).textContent||'').includes('cookies')"));
  finish(*p);
}

TEST_F(PrivacyPanels, TheShortcutOpensTheCleanPanelWhoseSwitchesAndCleanNowAct) {
  prepare_settings({{"clean_history", false}, {"clean_cache", false}, {"clean_cookies", false}, {"auto_clean", false}});
  auto p = start();
  // Ctrl+Shift+Delete from the address bar opens the panel.
  ASSERT_TRUE(wait_ui(*p, shown(testid("address"))));
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "Shift_L", "Delete"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "clean"; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("clean-now"))));
  bring_up(*p, testid("clean-now"));
  press(*p, testid("clean-now"));
  ASSERT_TRUE(status_is(*p, "Выбери, что чистить: историю, кэш или cookies."));

  bring_up(*p, testid("clean-pick-cleanCache"));
  press(*p, testid("clean-pick-cleanCache"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return vm_on(s, "cleanCache"); }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=clean-pick-cleanCache]').classList.contains('on')"));
  bring_up(*p, testid("clean-auto"));
  press(*p, testid("clean-auto"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return vm_on(s, "autoClean"); }));

  bring_up(*p, testid("clean-now"));
  press(*p, testid("clean-now"));
  ASSERT_TRUE(status_is(*p, "Очищено: кэш."));
  EXPECT_TRUE(wait_ui(*p, "!(" + text_of("clean-last") + ").includes('никогда')"));
  finish(*p);
}

// Stands in for the rules' publisher; it counts what reaches it.
class RulesStandIn {
 public:
  RulesStandIn() {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = testing::serve_in_background(server_);
  }
  ~RulesStandIn() {
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rules.json"; }
  [[nodiscard]] int hits() const { return hits_.load(); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> hits_{0};
};

TEST_F(PrivacyPanels, TheAdblockPanelShowsTheRulesRefusesAPlainAddressAndSavesAReport) {
  RulesStandIn stand_in;
  auto p = start({"--adblock-source", stand_in.url()});
  open_from_menu(*p, "menu-adblock", "adblock");
  ASSERT_TRUE(wait_ui(*p, shown(testid("adblock-check"))));
  EXPECT_TRUE(wait_ui(*p, "(" + text_of("adblock-version") + ").startsWith('Версия правил: ')"));
  EXPECT_TRUE(wait_ui(*p, "/Доменов: [1-9]/.test(" + text_of("adblock-facts") + ")"));

  // The rules come over https only: the plain local address is refused
  // before anything is asked of it, and the panel says why.
  const std::string refused = "Адрес должен начинаться с https://: другие адреса не принимаются.";
  bring_up(*p, testid("adblock-check"));
  press(*p, testid("adblock-check"));
  ASSERT_TRUE(status_is(*p, "Правила не обновлены: " + refused));
  EXPECT_TRUE(wait_ui(*p, "(" + text_of("adblock-error") + ")===" + json(refused).dump()));
  bring_up(*p, testid("adblock-easylist"));
  press(*p, testid("adblock-easylist"));
  ASSERT_TRUE(status_is(*p, "Правила не обновлены: " + refused));
  EXPECT_EQ(stand_in.hits(), 0);

  bring_up(*p, testid("adblock-report-save"));
  press(*p, testid("adblock-report-save"));
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["status"].get<std::string>().starts_with("Отчёт сохранён: ");
  }));
  const std::string path = state(*p)["status"].get<std::string>().substr(std::string("Отчёт сохранён: ").size());
  EXPECT_TRUE(wait_ui(*p, "(" + text_of("adblock-report") + ").includes(" + json(path).dump() + ")"));
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  // The panel's message goes into the report with its address-like word hidden.
  EXPECT_NE(testing::read_file(path).find("last_error: Адрес должен начинаться с <redacted> другие адреса не принимаются.\n"),
            std::string::npos)
      << testing::read_file(path);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
