// The shield panel of the running program: the active site's switches and
// its check, pressed by hand; the rules they make outlive the run.
#include <algorithm>
#include <string>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class ShieldPanel : public UiSession {
 protected:
  static json active(const json& s) { return active_tab(s); }
  static bool status_is(testing::LumraProcess& p, const std::string& text) {
    return eventually(p, [&](const json& s) { return s["status"] == text; });
  }
  static std::string switch_on(const std::string& id) {
    return "document.querySelector('[data-testid=" + id + "]').classList.contains('on')";
  }
};

TEST_F(ShieldPanel, SiteSwitchesAndTheCheckActOnTheActiveSite) {
  LocalSite site;
  site.page("p", "Местная", "<p>страница</p>");
  {
    auto p = start();
    open_typed(*p, site.url("p"), "Местная");
    ASSERT_TRUE(wait_ui(*p, shown(".shieldbtn")));
    press(*p, ".shieldbtn");
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "shield"; }));
    ASSERT_TRUE(wait_ui(*p, shown(testid("shield-protect"))));
    EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=shield-host]').textContent==='127.0.0.1'"));
    EXPECT_TRUE(wait_ui(*p, switch_on("shield-protect")));
    // Not the video site: its switch is not offered.
    EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=shield-youtube-row]').hidden"), true);

    press(*p, testid("shield-protect"));
    ASSERT_TRUE(status_is(*p, "Защита выключена для 127.0.0.1."));
    EXPECT_TRUE(wait_ui(*p, "!" + switch_on("shield-protect")));

    const bool cam = ui(*p, switch_on("shield-perm-cam")).get<bool>();
    press(*p, testid("shield-perm-cam"));
    ASSERT_TRUE(status_is(*p, std::string("камера для 127.0.0.1: ") + (cam ? "запрещено" : "разрешено")));
    EXPECT_TRUE(wait_ui(*p, (cam ? "!" : "") + switch_on("shield-perm-cam")));

    press(*p, testid("shield-check"));
    ASSERT_TRUE(status_is(*p, "Проверка 127.0.0.1: без HTTPS, защита выключена."));
    finish(*p);
  }
  const json store = json::parse(testing::read_file(data() / "store.json"), nullptr, false);
  ASSERT_FALSE(store.is_discarded());
  ASSERT_EQ(store["site_rules"].size(), 1u) << store["site_rules"];
  EXPECT_EQ(store["site_rules"][0]["host"], "127.0.0.1");
  EXPECT_EQ(store["site_rules"][0]["protection"], false);
}

// The count says how many resources were stopped, whatever their kind (a
// style sheet, an async script and a frame, each of which the engine may
// look ahead for while it reads the page): three a load, and a reload
// stops the same three again.
TEST_F(ShieldPanel, EachRefusedResourceCountsOncePerLoad) {
  LocalSite site;
  site.document("three", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Три</title>"
                         "<link rel=\"stylesheet\" href=\"https://doubleclick.net/a.css\">"
                         "<script async src=\"https://googlesyndication.com/b.js\"></script></head><body>"
                         "<iframe src=\"https://googleadservices.com/c.html\"></iframe><p>текст</p></body></html>");
  auto p = start();
  open_typed(*p, site.url("three"), "Три");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["loading"] == false; }));
  const std::string count = "document.querySelector('.panel-shield .row-sub').textContent";
  press(*p, ".shieldbtn");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "shield"; }));
  ASSERT_TRUE(wait_ui(*p, count + "==='Заблокировано на сайте: 3'")) << ui(*p, count);
  press(*p, ".shieldbtn");  // closed again
  ASSERT_TRUE(eventually(*p, [](const json& s) { return !s["open_panel"].is_string() || s["open_panel"] == ""; }));
  press(*p, ".reload");
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    const auto asked = site.requested();
    return std::count(asked.begin(), asked.end(), "/three") == 2 && active(s)["loading"] == false;
  }));
  press(*p, ".shieldbtn");
  ASSERT_TRUE(wait_ui(*p, count + "==='Заблокировано на сайте: 6'")) << ui(*p, count);
  // Closed and opened again by hand: the count holds still.
  press(*p, ".shieldbtn");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return !s["open_panel"].is_string() || s["open_panel"] == ""; }));
  press(*p, ".shieldbtn");
  ASSERT_TRUE(wait_ui(*p, shown(".panel-shield")));
  EXPECT_EQ(ui(*p, count), "Заблокировано на сайте: 6");
  finish(*p);
}

// Protection switched off for a site gives back what the cosmetic filter hid
// at once, and a reload never hides it again, not even before the page has
// loaded (the page's own DOMContentLoaded listener looks).
TEST_F(ShieldPanel, SwitchingProtectionOffShowsTheHiddenAdsAndAReloadKeepsThemShown) {
  LocalSite site;
  site.document("ads", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Реклама</title></head><body>"
                       "<p id=\"text\" style=\"height:120px\">страница</p>"
                       "<div id=\"b1\" class=\"ad-banner\" style=\"height:40px\">реклама</div>"
                       "<div id=\"b2\" class=\"ad\" style=\"display:flex;height:40px\">реклама</div>"
                       "<script>document.addEventListener('DOMContentLoaded',function(){"
                       "window.atReady=getComputedStyle(document.getElementById('b1')).display;});</script>"
                       "</body></html>");
  const std::string shown_both =
      "(function(){var a=document.getElementById('b1'),b=document.getElementById('b2');"
      "return !!a&&!!b&&getComputedStyle(a).display==='block'&&a.offsetHeight>0&&"
      "getComputedStyle(b).display==='flex'&&b.offsetHeight>0;})()";
  auto p = start();
  open_typed(*p, site.url("ads"), "Реклама");
  ASSERT_TRUE(wait_tab(*p, "getComputedStyle(document.getElementById('b1')).display==='none'&&"
                           "getComputedStyle(document.getElementById('b2')).display==='none'"));
  ASSERT_EQ(tab(*p, "window.atReady"), "none");

  press(*p, ".shieldbtn");
  ASSERT_TRUE(wait_ui(*p, shown(testid("shield-protect"))));
  press(*p, testid("shield-protect"));
  ASSERT_TRUE(status_is(*p, "Защита выключена для 127.0.0.1."));
  EXPECT_TRUE(wait_tab(*p, shown_both)) << tab(*p, "document.getElementById('b2').getAttribute('style')");
  press(*p, ".shieldbtn");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s.value("open_panel", json()).is_null(); }));

  tab(*p, "window.old=1;0");
  ASSERT_TRUE(press_in_tab(*p, "#text"));
  key("F5");
  ASSERT_TRUE(wait_tab(*p, "window.old===undefined&&document.readyState==='complete'"));
  EXPECT_TRUE(wait_tab(*p, shown_both));
  EXPECT_EQ(tab(*p, "window.atReady"), "block");
  finish(*p);
}

// Protection switched off for every site in the ad-block panel gives back
// what the cosmetic filter hid in every open tab, the one behind too, and a
// reload keeps it shown; switched on again, the open page hides it again.
TEST_F(ShieldPanel, SwitchingProtectionOffEverywhereShowsTheHiddenAdsInEveryOpenTab) {
  LocalSite site;
  const auto ads_page = [](const std::string& title) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>"
           "<p id=\"text\" style=\"height:120px\">страница</p>"
           "<div id=\"b1\" class=\"ad-banner\" style=\"height:40px\">реклама</div>"
           "<div id=\"b2\" class=\"ad\" style=\"display:flex;height:40px\">реклама</div></body></html>";
  };
  site.document("one", ads_page("Первая"));
  site.document("two", ads_page("Вторая"));
  const std::string hidden_both =
      "getComputedStyle(document.getElementById('b1')).display==='none'&&"
      "getComputedStyle(document.getElementById('b2')).display==='none'";
  const std::string shown_both =
      "(function(){var a=document.getElementById('b1'),b=document.getElementById('b2');"
      "return !!a&&!!b&&getComputedStyle(a).display==='block'&&a.offsetHeight>0&&"
      "getComputedStyle(b).display==='flex'&&b.offsetHeight>0;})()";
  auto p = start();
  const auto protection_switch = [&](bool on) {
    ASSERT_TRUE(wait_ui(*p, shown(testid("menu"))));
    press(*p, testid("menu"));
    ASSERT_TRUE(wait_ui(*p, shown(testid("menu-adblock"))));
    press(*p, testid("menu-adblock"));
    ASSERT_TRUE(wait_ui(*p, shown(testid("adblock-protection"))));
    press(*p, testid("adblock-protection"));
    ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["view_model"]["protectionOn"] == on; }));
    key("Escape");
    ASSERT_TRUE(eventually(*p, [](const json& s) { return s.value("open_panel", json()).is_null(); }));
  };

  open_typed(*p, site.url("one"), "Первая");
  ASSERT_TRUE(wait_tab(*p, hidden_both));
  chord({"Control_L", "t"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2u; }));
  open_typed(*p, site.url("two"), "Вторая");
  ASSERT_TRUE(wait_tab(*p, hidden_both));

  protection_switch(false);
  EXPECT_TRUE(wait_tab(*p, shown_both)) << tab(*p, "document.getElementById('b2').getAttribute('style')");
  // The tab behind shows them as soon as it is brought up.
  press(*p, testid("tab"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Первая"; }));
  EXPECT_TRUE(wait_tab(*p, shown_both));
  tab(*p, "window.old=1;0");
  ASSERT_TRUE(press_in_tab(*p, "#text"));
  key("F5");
  ASSERT_TRUE(wait_tab(*p, "window.old===undefined&&document.readyState==='complete'"));
  EXPECT_TRUE(wait_tab(*p, shown_both));

  protection_switch(true);
  EXPECT_TRUE(wait_tab(*p, hidden_both));
  finish(*p);
}

TEST_F(ShieldPanel, ClearingTheSiteTakesItsCookies) {
  LocalSite site;
  site.document("set", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Печенье</title></head><body>"
                       "<script>document.cookie='kept=yes; max-age=3600; path=/';</script></body></html>");
  site.page("read", "Чтение", "<p>без скрипта</p>");
  auto p = start();
  open_typed(*p, site.url("set"), "Печенье");
  ASSERT_TRUE(wait_tab(*p, "document.cookie.includes('kept=yes')"));
  open_typed(*p, site.url("read"), "Чтение");
  ASSERT_TRUE(wait_tab(*p, "document.cookie.includes('kept=yes')"));

  press(*p, ".shieldbtn");
  ASSERT_TRUE(wait_ui(*p, shown(testid("shield-clear-site"))));
  press(*p, testid("shield-clear-site"));
  ASSERT_TRUE(wait_ui(*p, shown(".dialog-actions .btn.primary")));
  press(*p, ".dialog-actions .btn.primary");
  ASSERT_TRUE(status_is(*p, "Данные 127.0.0.1 удалены. История по этому сайту тоже очищена."));
  // The engine forgets the cookie: the open page of the site reads none.
  EXPECT_TRUE(wait_tab(*p, "!document.cookie.includes('kept=yes')")) << tab(*p, "document.cookie");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
