// The browser's own controls used as a person uses them: text and editing
// keys typed into every kind of field, a drop-down changed by clicks, and
// steps within one page followed by the bar, the star and Back/Forward.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class OwnControls : public UiSession {
 protected:
  static bool titled(const json& s, const std::string& title) {
    const json& tabs = s["tabs"];
    return s["active"].is_number() && tabs.is_array() && s["active"].get<std::size_t>() < tabs.size() &&
           active_tab(s)["title"] == title && s["ui_ready"] == true;
  }
  static std::string focused(const std::string& selector) {
    return "document.activeElement===document.querySelector(" + json(selector).dump() + ")";
  }
  // The item of the open pop-up menu with this label, as a selector.
  static std::string menu_item(testing::LumraProcess& p, const std::string& label) {
    const std::string find = "[...document.querySelectorAll('.menu button.menu-item')].findIndex(function(b){"
                             "return b.textContent===" + json(label).dump() + ";})+1";
    EXPECT_TRUE(wait_ui(p, find + ">0")) << label;
    return ".menu button.menu-item:nth-of-type(" + std::to_string(ui(p, find).get<int>()) + ")";
  }
  // The shown drop-down list, once it is on the screen.
  std::optional<std::array<int, 4>> wait_menu() {
    for (int i = 0; i < 600; ++i) {
      if (auto r = x_server().menu_rect(); r && (*r)[2] > 0 && (*r)[3] > 0) return r;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // What a person types into a field, the editing keys pressed after it,
  // what is typed then, and what the field holds at the end.
  struct Typing {
    const char* what;
    std::string typed;
    std::vector<std::vector<std::string>> keys;
    std::string then;
    std::string holds;
    bool words;  // moves by words: not in a password field, which has none
  };
  static const std::vector<Typing>& typings() {
    static const std::vector<Typing> cases = {
        {"capitals and punctuation", "Foo Fighters FAQ: F1, F5 & F11!", {}, "", "Foo Fighters FAQ: F1, F5 & F11!", false},
        {"Ctrl+Backspace deletes the last word", "alpha beta", {{"Control_L", "BackSpace"}}, "", "alpha ", true},
        {"Ctrl+Left goes back a word", "alpha beta", {{"Control_L", "Left"}}, "X", "alpha Xbeta", true},
        {"Ctrl+Right goes to the word's end", "one two", {{"Home"}, {"Control_L", "Right"}}, "Z", "oneZ two", true},
    };
    return cases;
  }
  // Types every case into the focused field, emptied before each.
  void type_cases(testing::LumraProcess& p, const std::string& field, bool password) {
    for (const Typing& t : typings()) {
      if (password && t.words) continue;
      SCOPED_TRACE(field + ": " + t.what);
      ASSERT_TRUE(wait_ui(p, focused(field)));
      chord({"Control_L", "a"});
      key("BackSpace");
      ASSERT_TRUE(wait_ui(p, "document.activeElement.value===''"));
      keys(t.typed);
      for (const auto& k : t.keys) chord(k);
      keys(t.then);
      EXPECT_TRUE(wait_ui(p, focused(field) + "&&document.activeElement.value===" + json(t.holds).dump()))
          << ui(p, "document.activeElement&&document.activeElement.value");
    }
  }
};

// Every field of the interface gets what is typed into it: capital letters
// (an F among them), punctuation and the editing keys; the browser's own
// combinations still work from the same fields.
TEST_F(OwnControls, EveryKindOfFieldTakesWhatIsTypedAndItsEditingKeys) {
  LocalSite site;
  site.page("one", "One", "<p>one</p>");
  site.page("two", "Two", "<p>two</p>");
  auto p = start({site.url("one")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return titled(s, "One"); }));

  // The address bar, and its own Alt+Enter: the address in a new tab.
  const std::string address = testid("address");
  ASSERT_TRUE(press(*p, address));
  type_cases(*p, address, false);
  chord({"Control_L", "a"});
  keys(site.url("two"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement.value===" + json(site.url("two")).dump()));
  chord({"Alt_L", "Return"});
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["tabs"].size() == 2 && active_tab(s)["url"] == site.url("two");
  })) << state(*p)["tabs"].dump();

  // A panel's search field, opened by its key from the address bar.
  ASSERT_TRUE(press(*p, address));
  ASSERT_TRUE(wait_ui(*p, focused(address)));
  chord({"Control_L", "Shift_L", "a"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "tabs"; }));
  type_cases(*p, testid("tabs-search"), false);

  // The assistant's question field, its panel opened by Alt+A from a field.
  chord({"Alt_L", "a"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "ai"; }));
  ASSERT_TRUE(press(*p, testid("ai-input")));
  type_cases(*p, testid("ai-input"), false);

  // The master-password field of the passwords panel, from the main menu.
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-passwords"))));
  ASSERT_TRUE(press(*p, testid("menu-passwords")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "passwords"; }));
  // A new vault asks for its password in the panel; an open one without
  // a password asks for it in the dialog of "set a master password".
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-master")) + "||" + shown(testid("pw-set-master"))));
  std::string password = testid("pw-master");
  if (ui(*p, shown(password)) != true) {
    ASSERT_TRUE(press(*p, testid("pw-set-master")));
    password = testid("pw-new-master");
    ASSERT_TRUE(wait_ui(*p, shown(password)));
  }
  ASSERT_TRUE(press(*p, password));
  type_cases(*p, password, true);
  key("Escape");

  // A new group's name, from the tab's menu; the name reaches the strip.
  const std::string tab = ".tab[data-id=\"" + std::to_string(state(*p)["tabs"][0]["view_id"].get<std::uint64_t>()) + "\"]";
  ASSERT_TRUE(wait_ui(*p, shown(tab)));
  ASSERT_TRUE(press(*p, tab, 3));
  ASSERT_TRUE(press(*p, menu_item(*p, "В новую группу…")));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement&&document.activeElement.closest('.dialog-form')!==null"));
  ui(*p, "document.activeElement.setAttribute('data-e2e','group-name')");
  type_cases(*p, "[data-e2e=group-name]", false);
  chord({"Control_L", "a"});
  keys("Foo Fighters FAQ");
  ASSERT_TRUE(wait_ui(*p, "document.activeElement.value==='Foo Fighters FAQ'"));
  key("Return");
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["tabs"][0]["group"] == "Foo Fighters FAQ"; }));
  finish(*p);
}

// A select's list is the engine's pop-up, which takes a grab: the panel
// that holds the select stays open while it shows, and the option clicked
// becomes the setting. Only another program taking the focus closes it.
TEST_F(OwnControls, ADropDownIsChangedByClicksAndOnlyLeavingTheProgramClosesThePanel) {
  auto p = start();
  ASSERT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-dark')"));
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-settings"))));
  ASSERT_TRUE(press(*p, testid("menu-settings")));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "settings"; }));
  const std::string select = "[data-panel=settings] [data-setting=theme] select";
  ASSERT_TRUE(wait_ui(*p, shown(select)));
  // Scrolled to the middle of the panel, where a person looks for it.
  ui(*p, "document.querySelector('" + select + "').scrollIntoView({block:'center'})");
  const int options = ui(*p, "document.querySelector('" + select + "').options.length").get<int>();
  ASSERT_EQ(ui(*p, "document.querySelector('" + select + "').options[0].value"), "light");

  ASSERT_TRUE(press(*p, select));
  const auto list = wait_menu();
  ASSERT_TRUE(list) << "the select's list never showed";
  const auto& r = *list;
  ASSERT_TRUE(x_server().click_menu(r[0] + r[2] / 2.0, r[1] + r[3] * 0.5 / options));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["view_model"]["theme"] == "light"; }))
      << "open panel: " << state(*p)["open_panel"].dump();
  EXPECT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-light')"));
  EXPECT_EQ(state(*p)["open_panel"], "settings");

  // The user switches to another program: the panel closes.
  ASSERT_TRUE(x_server().take_focus_away());
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }))
      << state(*p)["open_panel"].dump();
  x_server().give_focus_back();
  finish(*p);
}

// A #fragment link, history.pushState and Back within one document load
// nothing; the address bar, the star, Back/Forward and the saved session
// follow them all the same.
TEST_F(OwnControls, StepsWithinOnePageMoveTheBarTheStarBackForwardAndTheSession) {
  LocalSite site;
  site.page("steps", "Шаги",
            "<a id=\"frag\" href=\"#part2\" style=\"font-size:30px\">Часть 2</a>"
            "<button id=\"push\" style=\"font-size:30px\" onclick=\"history.pushState({}, '', '/steps-pushed?n=1')\">"
            "Дальше</button><p id=\"part2\">Вторая часть</p>");
  const std::string page = site.url("steps"), fragment = page + "#part2";
  std::string pushed = site.url("steps-pushed") + "?n=1";
  auto p = start({page});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return titled(s, "Шаги") && active_tab(s)["loading"] == false; }));
  const std::string field = "document.querySelector('[data-testid=address]').value";
  const auto bar_shows = [&](const std::string& url) {
    return wait_ui(*p, field + ".indexOf(" + json(url.substr(url.find("://") + 3)).dump() + ")>=0");
  };
  const std::string back = "document.querySelector('button.tb.back').disabled";
  const std::string forward = "document.querySelector('button.tb.fwd').disabled";

  ASSERT_TRUE(press_in_tab(*p, "#frag"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == fragment; }));
  EXPECT_TRUE(bar_shows(fragment)) << ui(*p, field);
  EXPECT_TRUE(wait_ui(*p, back + "===false&&" + forward + "===true"));

  // The star bookmarks the address shown now and lights for it.
  ASSERT_TRUE(press(*p, testid("star")));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["view_model"]["bookmarked"] == true; }));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=star]').classList.contains('on')"));
  EXPECT_TRUE(wait_ui(*p, "(LumraUi.app.state.bookmarks||[]).some(function(b){return b.url===" + json(fragment).dump() + ";})"));

  ASSERT_TRUE(press_in_tab(*p, "#push"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == pushed; }));
  EXPECT_TRUE(bar_shows(pushed)) << ui(*p, field);
  EXPECT_TRUE(wait_ui(*p, "!document.querySelector('[data-testid=star]').classList.contains('on')"));

  // Back within the page: Forward lights; Forward again: it goes grey.
  ASSERT_TRUE(wait_ui(*p, back + "===false"));
  ASSERT_TRUE(press(*p, "button.tb.back"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == fragment; }))
      << ui(*p, "JSON.stringify([" + back + "," + forward + ",LumraUi.app.state.canBack,window.__lumraPressLog])");
  EXPECT_TRUE(wait_ui(*p, forward + "===false&&" + back + "===false"));
  EXPECT_TRUE(wait_ui(*p, "document.querySelector('[data-testid=star]').classList.contains('on')"));
  ASSERT_TRUE(press(*p, "button.tb.fwd"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == pushed; }));
  EXPECT_TRUE(wait_ui(*p, forward + "===true"));
  EXPECT_TRUE(bar_shows(pushed)) << ui(*p, field);
  finish(*p);

  const json session = json::parse(testing::read_file(data() / "session.json"), nullptr, false);
  ASSERT_FALSE(session.is_discarded());
  ASSERT_EQ(session["tabs"].size(), 1u);
  EXPECT_EQ(session["tabs"][0]["url"], pushed);
}

}  // namespace
}  // namespace lumra::e2e
