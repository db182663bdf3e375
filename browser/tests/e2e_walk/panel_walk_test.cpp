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
#include "panel_steps.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The walk in two looks, picked as a user picks them.
class PanelWalk : public PanelSteps {
 protected:
  // Settings, a preset of that brightness.
  void switch_look(testing::LumraProcess& p, const std::string& theme) {
    menu_testid(p, "menu-settings");
    ASSERT_TRUE(eventually(p, panel_is("settings")));
    press_shown(p, "[data-testid=look-preset][data-id=" + theme + "-minimal]");
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["view_model"]["theme"] == theme; }));
    ASSERT_TRUE(wait_ui(p, "document.body.classList.contains('theme-" + theme + "')"));
    close_panel(p);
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
      const Opened opened = open_panel(*p, name);
      if (opened == Opened::failed) return;
      if (opened == Opened::no_opener) {
        if (std::string(theme) == "light") no_opener.push_back(name);
        continue;
      }
      const std::string root = "[data-panel=" + name + "]";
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
    // Each look loads the new-tab page afresh: the page shown before (the
    // first look is the one the walk left) is marked, so nothing below reads
    // it while the next one is on its way.
    ASSERT_EQ(tab(*p, "window.e2eOldLook=true"), true);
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
    ASSERT_TRUE(wait_tab(*p, "!window.e2eOldLook&&document.readyState==='complete'&&!!document.getElementById('tiles')&&" +
                                 classes));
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
