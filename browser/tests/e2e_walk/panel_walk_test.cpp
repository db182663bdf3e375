// One run of the real program, walked through as a user: the look is
// switched by a click on a preset in the settings, then every side panel
// the UI page offers is opened from its toolbar button, its menu row or its
// key, photographed, and read: its title is there and every text of it,
// status notices included, stands out from what lies behind it.
//
// A panel that shows only the "comes later" note, or that no button or key
// opens, fails the walk with its name.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every panel name the UI page may ask for.
const char* const kPanels[] = {"about",  "adblock", "ai",      "backup",   "bookmarks", "clean",    "custom",
                               "downloads", "extensions", "groups", "history", "import", "menu", "monitor",
                               "music",  "passwords", "performance", "profile", "pwmenu", "qr", "sets", "settings",
                               "shield", "spaces", "tabs", "tasks", "translate", "vpn", "warp"};

constexpr const char* kComesLater = "Этот раздел появится в одном из следующих обновлений.";

// Text against what lies behind it, as the eye meets it: the colours are
// composed through every translucent layer and the opacity of the parents.
// Disabled controls are left out; they are meant to recede.
constexpr const char* kReadability = R"JS(
(function (sel, all) {
  var root = document.querySelector(sel);
  if (!root) return null;
  // "rgb(…)", "rgba(…)" or a mixed colour's "color(srgb r g b / a)".
  function rgba(s) {
    var m = /rgba?\(([^)]+)\)/.exec(s || '');
    var scale = 1;
    if (!m) { m = /color\(srgb ([^)]+)\)/.exec(s || ''); scale = 255; }
    if (!m) return null;
    var p = m[1].split(/[\s,\/]+/).filter(Boolean).map(parseFloat);
    return [p[0] * scale, p[1] * scale, p[2] * scale, p.length > 3 ? p[3] : 1];
  }
  function over(top, below) {
    var a = top[3];
    return [top[0] * a + below[0] * (1 - a), top[1] * a + below[1] * (1 - a), top[2] * a + below[2] * (1 - a), 1];
  }
  function lum(c) {
    var f = function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  }
  function behind(el) {
    var layers = [];
    for (var e = el; e; e = e.parentElement) {
      // A picture or gradient behind the text has no one colour to measure.
      if (getComputedStyle(e).backgroundImage !== 'none') return null;
      var c = rgba(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) { layers.push(c); if (c[3] >= 1) break; }
    }
    // Nothing solid: the page under the UI view, a white one here.
    var bg = [255, 255, 255, 1];
    for (var i = layers.length - 1; i >= 0; --i) bg = over(layers[i], bg);
    return bg;
  }
  function opacity(el) {
    var o = 1;
    for (var e = el; e; e = e.parentElement) o *= parseFloat(getComputedStyle(e).opacity);
    return o;
  }
  function visible(el) {
    if (el.closest('[hidden]')) return false;
    var r = el.getBoundingClientRect();
    var cs = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && cs.visibility !== 'hidden' && cs.display !== 'none';
  }
  function ownText(el) {
    var t = '';
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) t += n.nodeValue;
    return t.trim();
  }
  function ratio(el) {
    var bg = behind(el);
    if (!bg) return null;
    var fg = rgba(getComputedStyle(el).color) || [0, 0, 0, 1];
    // A notice read between two showings is faded out: its colours count.
    fg = over([fg[0], fg[1], fg[2], fg[3] * (all ? 1 : opacity(el))], bg);
    var a = lum(fg), b = lum(bg);
    return { ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05), fg: fg.slice(0, 3), bg: bg.slice(0, 3) };
  }
  var items = [root].concat([].slice.call(root.querySelectorAll('*')));
  var toast = document.querySelector('.toast');
  if (toast && toast !== root) items.push(toast);
  var out = { texts: 0, unmeasured: 0, low: [] };
  items.forEach(function (el) {
    if (/^(SCRIPT|STYLE|OPTION|svg|path)$/.test(el.tagName)) return;
    if (el.closest('[disabled],[aria-disabled="true"]')) return;
    // A site's letter icon and a profile's initial are pictures in the
    // site's or the profile's own colour, not text to read.
    if (el.closest('.fav,.profile-avatar')) return;
    var text = ownText(el);
    if (!text || (!all && !visible(el))) return;
    out.texts++;
    var r = ratio(el);
    if (!r) { out.unmeasured++; return; }
    if (r.ratio < 3) out.low.push({ text: text.slice(0, 60), ratio: Math.round(r.ratio * 100) / 100, fg: r.fg, bg: r.bg });
  });
  var h = root.querySelector('.panel-head h2');
  out.title = h ? h.textContent.trim() : '';
  out.comesLater = root.textContent.indexOf(%COMES%) >= 0;
  return out;
})(%SEL%, %ALL%)
)JS";

// The same reading for the new-tab page, whose text lies on a wallpaper:
// against every colour of the wallpaper (each stop of its gradients, over
// its base colour), the worst one counts. Text on a control with a fill of
// its own (a picture, a gradient button) is left out, as are letter icons.
constexpr const char* kWallpaperReadability = R"JS(
(function () {
  function rgba(s) {
    var m = /rgba?\(([^)]+)\)/.exec(s || '');
    var scale = 1;
    if (!m) { m = /color\(srgb ([^)]+)\)/.exec(s || ''); scale = 255; }
    if (!m) return null;
    var p = m[1].split(/[\s,\/]+/).filter(Boolean).map(parseFloat);
    return [p[0] * scale, p[1] * scale, p[2] * scale, p.length > 3 ? p[3] : 1];
  }
  function over(top, below) {
    var a = top[3];
    return [top[0] * a + below[0] * (1 - a), top[1] * a + below[1] * (1 - a), top[2] * a + below[2] * (1 - a), 1];
  }
  function lum(c) {
    var f = function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  }
  var body = document.body;
  var bs = getComputedStyle(body);
  var base = rgba(bs.backgroundColor);
  if (!base || base[3] < 1) base = over(base || [0, 0, 0, 0], rgba(getComputedStyle(document.documentElement).backgroundColor) || [255, 255, 255, 1]);
  if (base[3] < 1) base = over(base, [255, 255, 255, 1]);
  var walls = [base];
  (bs.backgroundImage.match(/(rgba?\([^)]*\)|color\(srgb [^)]*\))/g) || []).forEach(function (c) { walls.push(over(rgba(c), base)); });
  function ownText(el) {
    var t = '';
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) t += n.nodeValue;
    return t.trim();
  }
  function visible(el) {
    var r = el.getBoundingClientRect();
    var o = 1;
    for (var e = el; e; e = e.parentElement) {
      var cs = getComputedStyle(e);
      if (cs.display === 'none' || cs.visibility === 'hidden') return false;
      o *= parseFloat(cs.opacity);
    }
    return r.width > 0 && r.height > 0 && o > 0.1;
  }
  var out = { texts: 0, unmeasured: 0, low: [], walls: walls.length, wall: body.className };
  [].forEach.call(body.querySelectorAll('*'), function (el) {
    if (/^(SCRIPT|STYLE|OPTION|svg|path|CANVAS)$/.test(el.tagName)) return;
    if (el.closest('.ic')) return;
    var text = ownText(el);
    if (!text || !visible(el)) return;
    var fg = rgba(getComputedStyle(el).color) || [0, 0, 0, 1];
    if (fg[3] === 0) return;  // a gradient drawn through the letters
    var layers = [];
    for (var e = el; e && e !== body; e = e.parentElement) {
      var cs = getComputedStyle(e);
      if (cs.backgroundImage !== 'none') { layers = null; break; }
      var c = rgba(cs.backgroundColor);
      if (c && c[3] > 0) { layers.push(c); if (c[3] >= 1) break; }
    }
    out.texts++;
    if (!layers) { out.unmeasured++; return; }
    var worst = null;
    walls.forEach(function (w) {
      var bg = w;
      for (var i = layers.length - 1; i >= 0; --i) bg = over(layers[i], bg);
      var f = over(fg, bg);
      var a = lum(f), b = lum(bg);
      var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      if (!worst || ratio < worst.ratio) worst = { text: text.slice(0, 40), ratio: Math.round(ratio * 100) / 100, fg: f.slice(0, 3).map(Math.round), bg: bg.slice(0, 3).map(Math.round) };
    });
    if (worst.ratio < 3) out.low.push(worst);
  });
  return out;
})()
)JS";

std::string js_text(const std::string& text) { return json(text).dump(); }

std::string replace(std::string text, const std::string& what, const std::string& with);

// What the readability script finds under `selector`; `hidden_too` also
// reads what is hidden right now (a notice between two showings).
std::string readability(const std::string& selector, bool hidden_too) {
  std::string source = replace(kReadability, "%COMES%", json(kComesLater).dump());
  source = replace(source, "%SEL%", js_text(selector));
  return replace(source, "%ALL%", hidden_too ? "true" : "false");
}

std::string replace(std::string text, const std::string& what, const std::string& with) {
  const auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

class PanelWalk : public UiSession {
 protected:
  // Polls without failing: for openers that may not exist.
  static bool poll(testing::LumraProcess& p, const std::function<bool(const json&)>& holds,
                   std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (holds(state(p))) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  static std::function<bool(const json&)> panel_is(const std::string& name) {
    return [name](const json& s) { return name.empty() ? s["open_panel"].is_null() : s["open_panel"] == name; };
  }

  // Closing is not what is walked: the page's own close request.
  void close_panel(testing::LumraProcess& p) {
    ui(p, "LumraUi.app.send({cmd:'panel',name:''});true");
    ASSERT_TRUE(eventually(p, panel_is("")));
    ASSERT_TRUE(wait_ui(p, "!LumraUi.app.local.panel"));
  }

  // The main menu, from the toolbar's menu button.
  void open_menu(testing::LumraProcess& p) {
    press_shown(p, testid("menu"));
    ASSERT_TRUE(eventually(p, panel_is("menu")));
    ASSERT_TRUE(wait_ui(p, shown("[data-panel=menu]")));
  }

  // Marks the first shown element the finder returns so a real click can
  // find it; false when there is none.
  bool mark(testing::LumraProcess& p, const std::string& finder) {
    return ui(p, "(function(){[].forEach.call(document.querySelectorAll('[data-walk]'),function(e){"
                 "e.removeAttribute('data-walk');});var e=(" + finder + ")();if(!e)return false;"
                 "e.setAttribute('data-walk','1');return true;})()") == true;
  }

  // A row of the main menu by its label.
  void menu_row(testing::LumraProcess& p, const std::string& label) {
    open_menu(p);
    ASSERT_TRUE(mark(p, "function(){return [].find.call(document.querySelectorAll('[data-panel=menu] .mi'),"
                        "function(e){return e.textContent.trim().indexOf(" + js_text(label) + ")===0;});}"))
        << "no menu row " << label;
    press_shown(p, "[data-walk]");
  }

  void menu_testid(testing::LumraProcess& p, const std::string& id) {
    open_menu(p);
    press_shown(p, testid(id));
  }

  // Keys pressed with the page holding the focus, as after reading it.
  void page_keys(testing::LumraProcess& p, const std::vector<std::string>& names) {
    // The click into the page reaches the program twice: as the focus move
    // and as the page's report of the press, which closes the bars' menus
    // and blurs what had the focus in the UI page. Keys pressed before that
    // report arrives would have their panel closed by it: the user's hand
    // is slower than this, the test waits for the report.
    ASSERT_EQ(ui(p, "(function(){var b=document.querySelector(" + js_text(testid("menu")) +
                        ");b.focus();return document.activeElement===b;})()"),
              true);
    const json s = state(p);
    const json& b = s["tabs"][s["active"].get<std::size_t>()]["bounds"];
    ASSERT_TRUE(click_at(b["x"].get<double>() + 300, b["y"].get<double>() + 300));
    ASSERT_TRUE(wait_tab(p, "document.hasFocus()"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement!==document.querySelector(" + js_text(testid("menu")) + ")"));
    chord(names);
  }

  // Keys pressed with the focus in the address field.
  void bar_keys(testing::LumraProcess& p, const std::vector<std::string>& names) {
    press_shown(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.hasFocus()&&document.activeElement===document.querySelector(" +
                               js_text(testid("address")) + ")"));
    chord(names);
  }

  // Scrolls the element into view as the user's wheel would, waits until
  // it stands still there, then clicks it.
  void press_shown(testing::LumraProcess& p, const std::string& selector) {
    const std::string find = "document.querySelector(" + js_text(selector) + ")";
    // Only what lies outside the window is scrolled: scrolling a list that
    // shows the element whole would move it under the layout's clip.
    ui(p, "(function(){var e=" + find + ";if(!e)return false;var r=e.getBoundingClientRect();"
          "if(r.top<0||r.bottom>innerHeight)e.scrollIntoView({block:'center',behavior:'instant'});return true;})()");
    ASSERT_TRUE(wait_ui(p, shown(selector))) << selector;
    const std::string rect = "(function(){var r=" + find + ".getBoundingClientRect();return [r.left,r.top];})()";
    json last = ui(p, rect);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(50ms);
      json now = ui(p, rect);
      if (now == last) break;
      last = now;
    }
    // A notice may lie over it for a few seconds; the user waits it out.
    EXPECT_TRUE(wait_ui(p, "(function(){var e=" + find + ";var r=e.getBoundingClientRect();"
                           "var hit=document.elementFromPoint(r.left+r.width/2,r.top+r.height/2);"
                           "return !!hit&&(hit===e||e.contains(hit));})()"))
        << selector << " stays covered";
    press(p, selector);
  }

  // The look, as a user picks it: settings, a preset of that brightness.
  void switch_look(testing::LumraProcess& p, const std::string& theme) {
    menu_testid(p, "menu-settings");
    ASSERT_TRUE(eventually(p, panel_is("settings")));
    press_shown(p, "[data-testid=look-preset][data-id=" + theme + "-minimal]");
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["view_model"]["theme"] == theme; }));
    ASSERT_TRUE(wait_ui(p, "document.body.classList.contains('theme-" + theme + "')"));
    close_panel(p);
  }

  // For a panel without a known opener: a shown button or menu row that
  // carries the panel's own title, as a user would look for one.
  bool search_opener(testing::LumraProcess& p, const std::string& name) {
    const std::string finder =
        "function(){var t=(LumraUi.panels.kTitles||{})[" + js_text(name) + "];if(!t)return null;"
        "return [].find.call(document.querySelectorAll('button,[role=button],.mi'),function(e){"
        "if(e.closest('[hidden]')||e.closest('.panel-head'))return false;var r=e.getBoundingClientRect();"
        "if(!(r.width>0&&r.height>0))return false;"
        "return [e.getAttribute('title'),e.getAttribute('aria-label'),e.textContent].some(function(x){"
        "return x&&x.trim().indexOf(t)===0;});});}";
    for (bool in_menu : {false, true}) {
      if (in_menu) open_menu(p);
      if (mark(p, finder)) {
        press_shown(p, "[data-walk]");
        if (poll(p, panel_is(name), 10s)) return true;
      }
      close_panel(p);
    }
    return false;
  }
};

TEST_F(PanelWalk, EveryPanelOpensFromItsButtonOrKeyAndReadsInALightAndADarkLook) {
  LocalSite site;
  site.page("walk", "Страница обхода", "<h1>Страница обхода</h1><p>Текст страницы под панелями.</p>");
  const fs::path shots = LUMRA_WALK_DIR;
  fs::create_directories(shots);
  // Still pictures: nothing moves between two screenshots.
  prepare_settings({{"restore_session", false}, {"anim", false}, {"particles", false}, {"snow", false}});
  // The screenshot goes to the user's Pictures folder: the test's own.
  const fs::path home = data().parent_path() / "home";
  const fs::path pictures = home / "Pictures";
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  start_env["HOME"] = home.string();
  auto p = start({site.url("walk")});
  wait_state(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["loading"] == false && s["tabs"][0]["title"] == "Страница обхода";
  });

  // A login of this site in the vault, so the address bar shows its key.
  command(*p, {{"cmd", "vaultCreate"}, {"password", ""}, {"repeat", ""}});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["status"] == "Хранилище паролей создано."; }));
  std::string origin = site.url("");
  origin.pop_back();
  command(*p, {{"cmd", "vaultSave"}, {"origin", origin}, {"username", "walker"}, {"password", "walk-pass-1"}});
  command(*p, {{"cmd", "closePanel"}});
  ASSERT_TRUE(wait_ui(*p, shown(testid("pw-key"))));

  // Where a user opens each panel today.
  std::map<std::string, std::function<void()>> openers = {
      {"menu", [&] { press_shown(*p, testid("menu")); }},
      {"history", [&] { menu_row(*p, "История"); }},
      {"bookmarks", [&] { menu_row(*p, "Закладки"); }},
      {"downloads", [&] { menu_row(*p, "Загрузки"); }},
      {"about", [&] { menu_row(*p, "О LUMRA"); }},
      {"ai", [&] { menu_testid(*p, "menu-ai"); }},
      {"spaces", [&] { menu_testid(*p, "menu-spaces"); }},
      {"sets", [&] { menu_testid(*p, "menu-sets"); }},
      {"import", [&] { menu_testid(*p, "menu-import"); }},
      {"backup", [&] { menu_testid(*p, "menu-backup"); }},
      {"vpn", [&] { menu_testid(*p, "menu-vpn"); }},
      {"settings", [&] { menu_testid(*p, "menu-settings"); }},
      {"music",
       [&] {
         menu_testid(*p, "menu-vpn");
         ASSERT_TRUE(eventually(*p, panel_is("vpn")));
         press_shown(*p, testid("vpn-open-music"));
       }},
      {"warp",
       [&] {
         menu_testid(*p, "menu-vpn");
         ASSERT_TRUE(eventually(*p, panel_is("vpn")));
         press_shown(*p, testid("vpn-open-warp"));
       }},
      {"shield", [&] { press_shown(*p, ".shieldbtn"); }},
      {"extensions", [&] { menu_testid(*p, "menu-extensions"); }},
      {"passwords", [&] { menu_testid(*p, "menu-passwords"); }},
      {"translate", [&] { menu_testid(*p, "menu-translate"); }},
      {"monitor",
       [&] {
         page_keys(*p, {"Shift_L", "Escape"});
         ASSERT_TRUE(eventually(*p, panel_is("tasks")));
         press_shown(*p, testid("tm-open-monitor"));
       }},
      // The address bar's key, shown for a site the vault holds a login of.
      {"pwmenu", [&] { press_shown(*p, testid("pw-key")); }},
      {"profile", [&] { page_keys(*p, {"Control_L", "Shift_L", "m"}); }},
      {"tabs", [&] { page_keys(*p, {"Control_L", "Shift_L", "a"}); }},
      {"tasks", [&] { page_keys(*p, {"Shift_L", "Escape"}); }},
      // A key the pages keep for themselves: pressed with the focus in the bars.
      {"clean", [&] { bar_keys(*p, {"Control_L", "Shift_L", "Delete"}); }},
      {"qr", [&] { menu_testid(*p, "menu-qr"); }},
  };

  std::vector<std::string> comes_later, no_opener;
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    switch_look(*p, theme);
    if (HasFatalFailure()) return;
    // The notice the preset left, shown or already gone, in this look.
    const json notice = ui(*p, readability(".toast", true));
    ASSERT_TRUE(notice.is_object()) << notice.dump();
    EXPECT_GT(notice["texts"].get<int>(), 0) << "no notice text";
    EXPECT_TRUE(notice["low"].empty()) << "notice hard to read: " << notice["low"].dump();
    for (const std::string name : kPanels) {
      SCOPED_TRACE(name);
      if (auto it = openers.find(name); it != openers.end()) {
        it->second();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(eventually(*p, panel_is(name))) << name << " did not open from its opener";
      } else if (!search_opener(*p, name)) {
        if (std::string(theme) == "light") no_opener.push_back(name);
        continue;
      }
      const std::string root = "[data-panel=" + name + "]";
      ASSERT_TRUE(wait_ui(*p, "LumraUi.app.local.panel&&LumraUi.app.local.panel.name===" + js_text(name)));
      ASSERT_TRUE(wait_ui(*p, shown(root)));
      EXPECT_TRUE(steady_screenshot(*p, shots / (std::string(theme) + "-" + name + ".png")));

      const json seen = ui(*p, readability(root, false));
      ASSERT_TRUE(seen.is_object()) << seen.dump();
      // The main menu is a list of rows, with no heading.
      if (name != "menu") {
        // A panel without a title of its own shows its bare name.
        EXPECT_FALSE(seen["title"].get<std::string>().empty()) << "no title";
        EXPECT_NE(seen["title"], name) << "no title of its own";
      }
      EXPECT_GT(seen["texts"].get<int>(), 0) << "nothing to read";
      EXPECT_TRUE(seen["low"].empty()) << "hard to read: " << seen["low"].dump();
      if (seen["comesLater"] == true && std::string(theme) == "light") comes_later.push_back(name);
      close_panel(*p);
      if (HasFatalFailure()) return;
    }
  }

  const auto print = [](const char* what, const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += " " + n;
    std::cout << what << ":" << (text.empty() ? " none" : text) << "\n";
    for (const auto& n : names) ADD_FAILURE() << what << ": " << n;
  };
  print("panels showing only the comes-later note", comes_later);
  print("panels no button or key opens", no_opener);

  // The page tools, each from its row of the main menu, answer in the page.
  const std::string toast = "document.getElementById('__lumra_toast')";
  const auto tool = [&](const std::string& id) {
    menu_testid(*p, id);
    ASSERT_TRUE(wait_ui(*p, "!LumraUi.app.local.panel"));
  };
  tool("menu-copy-links");
  EXPECT_TRUE(wait_tab(*p, toast + "&&" + toast + ".textContent==='На странице нет ссылок'"));
  tab(*p, "window.getSelection().selectAllChildren(document.querySelector('p'));true");
  tool("menu-copy-selection");
  EXPECT_TRUE(wait_tab(*p, toast + ".textContent==='Выделенное скопировано'"));
  tool("menu-reader");
  EXPECT_TRUE(wait_tab(*p, "!!document.getElementById('__lumra_reader_host')"));
  tool("menu-reader");
  EXPECT_TRUE(wait_tab(*p, "!document.getElementById('__lumra_reader_host')"));
  tool("menu-screenshot");
  EXPECT_TRUE(eventually(*p, [](const json& s) {
    const std::string status = s["view_model"]["status"].get<std::string>();
    return status.starts_with("Скриншот: ") || status.starts_with("Не удалось");
  }));
  EXPECT_TRUE(state(*p)["view_model"]["status"].get<std::string>().starts_with("Скриншот: " + (pictures / "LUMRA").string()))
      << state(*p)["view_model"]["status"];

  // The new-tab page in each of the ten looks: its text stands out from
  // the look's wallpaper.
  bar_keys(*p, {"Control_L", "t"});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 2 && active_tab(s)["url"] == "lumra://newtab"; }));
  const struct {
    const char* id;
    const char* name;
    const char* body;  // the classes the page's body takes in that look
  } looks[] = {
      {"dark-minimal", "Dark Minimal", "wall-none"}, {"light-minimal", "Light Minimal", "light wall-none"},
      {"cyberpunk", "Cyberpunk", "wall-grid"},       {"gaming", "Gaming", "wall-aurora"},
      {"glass", "Glass", "wall-aurora"},             {"amoled", "AMOLED", "amoled wall-none"},
      {"colorful", "Colorful", "light wall-dots"},   {"maximal", "Maximal", "wall-paper"},
      {"classic", "Classic", "light wall-none"},     {"custom", "Custom", "wall-none"},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.id);
    menu_testid(*p, "menu-settings");
    ASSERT_TRUE(eventually(*p, panel_is("settings")));
    press_shown(*p, std::string("[data-testid=look-preset][data-id=") + look.id + "]");
    const std::string applied = std::string("Пресет «") + look.name + "» применён";
    ASSERT_TRUE(eventually(*p, [&](const json& s) { return s["status"].get<std::string>().starts_with(applied); }));
    close_panel(*p);
    if (HasFatalFailure()) return;
    std::string classes = "true";
    for (std::string::size_type from = 0; from < std::string(look.body).size();) {
      const std::string all = look.body;
      const auto to = all.find(' ', from);
      classes += "&&document.body.classList.contains(" + js_text(all.substr(from, to - from)) + ")";
      from = to == std::string::npos ? all.size() : to + 1;
    }
    ASSERT_TRUE(wait_tab(*p, "document.readyState==='complete'&&!!document.getElementById('tiles')&&" + classes));
    ASSERT_TRUE(wait_tab(*p, "document.querySelectorAll('#tiles .tile').length>0"));
    EXPECT_TRUE(steady_screenshot(*p, shots / (std::string("newtab-") + look.id + ".png")));
    const json seen = tab(*p, kWallpaperReadability);
    ASSERT_TRUE(seen.is_object()) << seen.dump();
    EXPECT_GT(seen["texts"].get<int>(), 5) << seen.dump();
    EXPECT_TRUE(seen["low"].empty()) << "hard to read on the new-tab page: " << seen["low"].dump();
  }
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
