// What a page asks the user (alert, confirm, prompt, a site's login) and
// what the user is told when a download fails: drawn by the browser in
// Russian, answered only by the user's real clicks and keys.
#include <filesystem>
#include <string>

#include "local_site.hpp"
#include "support/refused_port.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;

class PageQuestions : public UiSession {
 protected:
  static bool titled(const json& s, const std::string& title) {
    return s["active"].is_number() && s["tabs"].is_array() && s["active"].get<std::size_t>() < s["tabs"].size() &&
           active_tab(s)["title"] == title;
  }
  void wait_title(testing::LumraProcess& p, const std::string& title) {
    EXPECT_TRUE(eventually(p, [&](const json& s) { return titled(s, title); })) << title;
  }
  // The question of this kind is on the screen and takes clicks.
  static bool asked(testing::LumraProcess& p, const std::string& kind) {
    return wait_ui(p, "(function(){var e=document.querySelector('[data-testid=page-dialog][data-armed]');"
                      "return !!e&&e.dataset.kind==='" + kind + "'&&e.getBoundingClientRect().width>0;})()");
  }
  static std::string dialog_text(testing::LumraProcess& p) {
    return ui(p, "document.querySelector('[data-testid=page-dialog]').innerText").get<std::string>();
  }
  static bool no_question(testing::LumraProcess& p) {
    return wait_ui(p, "!document.querySelector('[data-testid=page-dialog]')");
  }
  static std::string field(const std::string& id) { return "document.querySelector('[data-testid=" + id + "]')"; }
  // A real click into the dialog's field, its text taken away with End and
  // BackSpace, then `text` typed. Keys travel through the input method and
  // may come after a later click: each step waits for the field.
  void type_over(testing::LumraProcess& p, const std::string& id, const std::string& text) {
    ASSERT_TRUE(press(p, testid(id)));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field(id)));
    const auto old = ui(p, field(id) + ".value.length").get<int>();
    key("End");
    for (int i = 0; i < old; ++i) key("BackSpace");
    ASSERT_TRUE(wait_ui(p, field(id) + ".value===''")) << ui(p, field(id) + ".value");
    keys(text);
    ASSERT_TRUE(wait_ui(p, field(id) + ".value===" + json(text).dump())) << ui(p, field(id) + ".value");
  }
};

constexpr const char* kAskPage =
    "<p><button id=prompt style='font-size:20px'>prompt</button> <button id=confirm style='font-size:20px'>confirm"
    "</button> <button id=alert style='font-size:20px'>alert</button> <button id=spam style='font-size:20px'>spam"
    "</button></p><script>"
    "document.getElementById('prompt').onclick=function(){document.title='prompt:'+prompt('Как вас зовут?','гость');};"
    "document.getElementById('confirm').onclick=function(){document.title='confirm:'+confirm('Удалить всё?');};"
    "document.getElementById('alert').onclick=function(){alert('Готово');document.title='alert:done';};"
    "document.getElementById('spam').onclick=function(){for(;;)alert('ещё');};"
    "</script>";

TEST_F(PageQuestions, ScriptQuestionsAreRussianAnsweredByTheUserAndEndWithTheirTab) {
  LocalSite site;
  site.page("other", "other", "<p>other</p>");
  site.page("ask", "ask", kAskPage);
  auto p = start({site.url("other"), site.url("ask")});
  wait_title(*p, "ask");

  // prompt: the default text replaced by typed words, with capitals,
  // punctuation and an edit, sent with Enter.
  ASSERT_TRUE(press_in_tab(*p, "#prompt"));
  ASSERT_TRUE(asked(*p, "prompt"));
  const std::string text = dialog_text(*p);
  EXPECT_NE(text.find("Страница 127.0.0.1 сообщает"), std::string::npos) << text;
  EXPECT_NE(text.find("Как вас зовут?"), std::string::npos) << text;
  EXPECT_NE(text.find("Отмена"), std::string::npos) << text;
  EXPECT_EQ(text.find("Close"), std::string::npos) << text;
  EXPECT_EQ(ui(*p, "document.querySelector('[data-testid=page-dialog-text]').value"), "гость");
  type_over(*p, "page-dialog-text", "Anna Petrova");
  for (int i = 0; i < 7; ++i) key("BackSpace");
  ASSERT_TRUE(wait_ui(*p, field("page-dialog-text") + ".value==='Anna '"));
  keys("Smirnova, OK!");
  ASSERT_TRUE(wait_ui(*p, field("page-dialog-text") + ".value==='Anna Smirnova, OK!'"))
      << ui(*p, field("page-dialog-text") + ".value");
  key("Return");
  wait_title(*p, "prompt:Anna Smirnova, OK!");
  EXPECT_TRUE(no_question(*p));

  // confirm: the user's "Отмена" reaches the page as false.
  ASSERT_TRUE(press_in_tab(*p, "#confirm"));
  ASSERT_TRUE(asked(*p, "confirm"));
  EXPECT_NE(dialog_text(*p).find("Удалить всё?"), std::string::npos);
  ASSERT_TRUE(press(*p, testid("page-dialog-cancel")));
  wait_title(*p, "confirm:false");

  // alert: one button, "ОК".
  ASSERT_TRUE(press_in_tab(*p, "#alert"));
  ASSERT_TRUE(asked(*p, "alert"));
  EXPECT_FALSE(ui(*p, "!!document.querySelector('[data-testid=page-dialog-cancel]')").get<bool>());
  ASSERT_TRUE(press(*p, testid("page-dialog-ok")));
  wait_title(*p, "alert:done");

  // A page that asks for ever does not hold the user: its tab's close
  // button still works, and the question leaves with the tab.
  ASSERT_TRUE(press_in_tab(*p, "#spam"));
  ASSERT_TRUE(asked(*p, "alert"));
  ASSERT_TRUE(press(*p, testid("page-dialog-ok")));
  ASSERT_TRUE(asked(*p, "alert"));
  const auto ask_tab = active_tab(state(*p))["view_id"].get<std::uint64_t>();
  ASSERT_TRUE(press(*p, "[data-testid=tab][data-id=\"" + std::to_string(ask_tab) + "\"] .tab-close"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1; }));
  wait_title(*p, "other");
  EXPECT_TRUE(no_question(*p));
  finish(*p);
}

TEST_F(PageQuestions, ASitesLoginIsAskedInRussianAndATypedPasswordOpensThePage) {
  LocalSite site;
  site.page("secret", "Вошли", "<p>ok</p>");
  site.guarded("secret", "Тайная комната", "Anna", "S3cret!");
  auto p = start();
  type_address(*p, site.typed("secret"));
  ASSERT_TRUE(asked(*p, "login"));
  const std::string text = dialog_text(*p);
  EXPECT_NE(text.find("Вход на сайт 127.0.0.1:"), std::string::npos) << text;
  EXPECT_NE(text.find("«Тайная комната»"), std::string::npos) << text;
  EXPECT_EQ(text.find("Authenticat"), std::string::npos) << text;
  fs::create_directories(LUMRA_SHOTS_DIR);
  EXPECT_TRUE(steady_screenshot(*p, fs::path(LUMRA_SHOTS_DIR) / "page-dialog-login.png"));

  // A wrong password is asked again, saying so.
  type_over(*p, "page-dialog-user", "Anna");
  type_over(*p, "page-dialog-password", "wrong");
  ASSERT_TRUE(press(*p, testid("page-dialog-ok")));
  ASSERT_TRUE(wait_ui(*p, "(function(){var e=document.querySelector('[data-testid=page-dialog][data-armed]');"
                          "return !!e&&e.innerText.indexOf('Имя или пароль не подошли')>=0;})()"));
  type_over(*p, "page-dialog-user", "Anna");
  type_over(*p, "page-dialog-password", "S3cret!");
  key("Return");
  wait_title(*p, "Вошли");
  EXPECT_TRUE(no_question(*p));
  finish(*p);
}

TEST_F(PageQuestions, AFailedScriptDownloadIsExplainedInRussian) {
  testing::RefusedPort refused;
  auto p = start();
  type_address(*p, refused.address() + "/Tool.user.js");
  ASSERT_TRUE(wait_tab(*p, "document.body&&document.body.innerText.indexOf('Не удалось скачать скрипт')>=0"));
  const std::string shown = tab(*p, "document.body.innerText").get<std::string>();
  EXPECT_NE(shown.find("Не удалось скачать скрипт: сервер не отвечает"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Failed"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("onnect"), std::string::npos) << shown;
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
