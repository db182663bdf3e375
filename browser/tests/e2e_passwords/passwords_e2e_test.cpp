#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kLoginForm =
    "<form action=\"/welcome\" method=\"get\">"
    "<input id=\"user\" name=\"user\" type=\"text\" style=\"width:260px;height:28px\"><br>"
    "<input id=\"pass\" name=\"pass\" type=\"password\" style=\"width:260px;height:28px\"><br>"
    "<button id=\"go\" type=\"submit\">Войти</button></form>";

// The page password script's elements live in open shadow roots of its hosts.
std::string in_host(const std::string& host, const std::string& selector) {
  return "(function(){var h=document.getElementById(" + json(host).dump() +
         ");return h&&h.shadowRoot?h.shadowRoot.querySelector(" + json(selector).dump() + "):null;})()";
}

class PasswordsE2e : public UiSession {
 protected:
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }

  // Clicks, with the real pointer, the centre of an element the tab's
  // script `element` finds.
  bool press_in_tab(testing::LumraProcess& p, const std::string& element) {
    const std::string where = "(function(){var e=" + element +
                              ";if(!e)return null;var r=e.getBoundingClientRect();"
                              "if(r.width<=0||r.height<=0)return null;return [r.left+r.width/2,r.top+r.height/2];})()";
    json at = tab(p, where);
    for (int i = 0; i < 1200 && !at.is_array(); ++i) {
      std::this_thread::sleep_for(50ms);
      at = tab(p, where);
    }
    const json bounds = active(state(p))["bounds"];
    if (!at.is_array() || !bounds.is_object()) {
      ADD_FAILURE() << "nothing to press in the tab: " << element;
      return false;
    }
    return click_at(bounds["x"].get<double>() + at[0].get<double>(), bounds["y"].get<double>() + at[1].get<double>());
  }

  void open_address(testing::LumraProcess& p, const std::string& text) {
    const std::string field = "document.querySelector('[data-testid=address]')";
    ASSERT_TRUE(wait_ui(p, shown(testid("address"))));
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field));
    ASSERT_TRUE(wait_ui(p, field + ".select(),true"));
    keys(text);
    ASSERT_TRUE(wait_ui(p, field + ".value===" + json(text).dump()));
    key("Return");
  }
};

TEST_F(PasswordsE2e, ALoginIsSavedOnSubmitAndFilledOnTheNextVisit) {
  LocalSite site;
  site.page("login", "Вход", kLoginForm);
  site.page("welcome", "Добро пожаловать", "<p id=\"hi\">Вы вошли</p>");
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", json{{"cmd", "vaultCreate"}, {"password", "master pass 1"},
                                            {"repeat", "master pass 1"}}.dump()}});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Хранилище паролей создано."; }));
  // The panel the creation opened closes, so the page has the whole window.
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"closePanel"})"}});

  open_address(*p, site.typed("login"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active(s)["url"] == site.url("login"); }));
  // The key icon stands beside the password field.
  ASSERT_TRUE(wait_tab(*p, in_host("__lumraPwIcons", ".key") + "&&" + in_host("__lumraPwIcons", ".key") +
                               ".style.display==='flex'"));

  ASSERT_TRUE(press_in_tab(*p, "document.getElementById('user')"));
  ASSERT_TRUE(wait_tab(*p, "document.activeElement===document.getElementById('user')"));
  keys("ann");
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('user').value==='ann'"));
  ASSERT_TRUE(press_in_tab(*p, "document.getElementById('pass')"));
  ASSERT_TRUE(wait_tab(*p, "document.activeElement===document.getElementById('pass')"));
  keys("s3cret-pass");
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('pass').value==='s3cret-pass'"));
  key("Return");

  // The form went away: the offer shows on the page that follows.
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('hi')!==null"));
  const std::string save = in_host("__lumraPwBubble", "[data-op=save]");
  ASSERT_TRUE(wait_tab(*p, save + "!==null"));
  ASSERT_TRUE(press_in_tab(*p, save));
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["status"] == "Пароль для http://" + site.typed("").substr(0, site.typed("").find('/')) + " сохранён.";
  })) << state(*p)["status"];

  // The next visit: the key's menu lists the login and fills it.
  open_address(*p, site.typed("login"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active(s)["url"] == site.url("login"); }));
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('user').value===''"));
  const std::string icon = in_host("__lumraPwIcons", ".key");
  ASSERT_TRUE(wait_tab(*p, icon + "&&" + icon + ".style.display==='flex'"));
  ASSERT_TRUE(press_in_tab(*p, icon));
  const std::string account = in_host("__lumraPwMenu", "[data-account]");
  ASSERT_TRUE(wait_tab(*p, account + "&&" + account + ".textContent.includes('ann')"));
  ASSERT_TRUE(press_in_tab(*p, account));
  ASSERT_TRUE(wait_tab(*p, "document.getElementById('user').value==='ann'&&"
                           "document.getElementById('pass').value==='s3cret-pass'"));
  finish(*p);
}

TEST_F(PasswordsE2e, ThePanelCreatesAddsRatesDeletesAndUndoes) {
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"passwords"})"}});
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-create"))));
  press(*p, testid("pw-master"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=pw-master]')"));
  keys("master pass 1");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=pw-master]').value==='master pass 1'"));
  press(*p, testid("pw-create"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Хранилище паролей создано."; }));
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-site"))));

  const auto add = [&](const std::string& site, const std::string& user, const std::string& pass) {
    for (const auto& [id, text] : {std::pair{"pw-site", site}, {"pw-user", user}, {"pw-pass", pass}}) {
      press(*p, testid(id));
      ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=" + std::string(id) + "]')"));
      keys(text);
      ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=" + std::string(id) + "]').value===" + json(text).dump()));
    }
    press(*p, testid("pw-add"));
  };
  add("a.test", "ann", "abcdefgh");
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-row]').length===1"));
  add("b.test", "bob", "abcdefgh");
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-row]').length===2"));
  // Same password twice: both rows say so; eight lower-case letters rate medium.
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-reused]').length===2"));
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=pw-strength]').textContent"), "средний");
  EXPECT_EQ(ui(*p, "document.body.innerText.includes('abcdefgh')"), false);

  // Delete, confirmed in the dialog, then undo.
  press(*p, "[data-testid=pw-row][data-id='1'] [data-testid=pw-delete]");
  ASSERT_TRUE(wait_ui(*p, shown(".dialog-actions .btn.primary")));
  press(*p, ".dialog-actions .btn.primary");
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-row]').length===1"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-undo"))));
  press(*p, testid("pw-undo"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-row]').length===2"));
  EXPECT_EQ(state(*p)["status"], "Удаление отменено.");

  // Locked, it opens again with the master password only.
  press(*p, testid("pw-lock"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-unlock"))));
  press(*p, testid("pw-master"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=pw-master]')"));
  keys("master pass 1");
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=pw-master]').value==='master pass 1'"));
  key("Return");
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=pw-row]').length===2"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
