// The overlays the UI page draws over a web page (the suggestion list, a
// side panel, a notice) seen on the screen: the page shows right up to each
// one's edge, never a black band or black corners, and a notice over a
// panel keeps clear of the panel's buttons.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<std::uint8_t, 3>;

// A bright green no part of the browser's own look uses.
constexpr Rgb kPage{0, 230, 0};

struct Box {
  double x, y, w, h;
};

bool near(const Rgb& a, const Rgb& b) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 12) return false;
  return true;
}

std::string text(const std::optional<Rgb>& c) {
  if (!c) return "nothing";
  std::ostringstream out;
  out << int((*c)[0]) << "," << int((*c)[1]) << "," << int((*c)[2]);
  return out.str();
}

class UiOverlayEdges : public UiSession {
 protected:
  // The element's box in the window, as the page lays it out.
  static std::optional<Box> box_of(testing::LumraProcess& p, const std::string& selector) {
    const json r = ui(p, "(function(){var e=document.querySelector('" + selector +
                             "');if(!e||e.closest('[hidden]'))return null;"
                             "return [e.offsetLeft,e.offsetTop,e.offsetWidth,e.offsetHeight];})()");
    if (!r.is_array()) return std::nullopt;
    return Box{r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
  }

  // Points 3 pixels outside each side of the box (near both ends and in the
  // middle), those that fall on the page.
  static std::vector<std::array<int, 2>> just_outside(const Box& b, const Box& page) {
    std::vector<std::array<int, 2>> out;
    const int left = int(b.x) - 3, right = int(b.x + b.w) + 2, top = int(b.y) - 3, bottom = int(b.y + b.h) + 2;
    for (double f : {0.0, 0.5, 1.0}) {
      const int x = int(b.x + f * (b.w - 1)), y = int(b.y + f * (b.h - 1));
      out.push_back({left, y});
      out.push_back({right, y});
      out.push_back({x, top});
      out.push_back({x, bottom});
    }
    std::erase_if(out, [&](const auto& pt) {
      return pt[0] < page.x + 1 || pt[0] > page.x + page.w - 2 || pt[1] < page.y + 1 || pt[1] > page.y + page.h - 2;
    });
    return out;
  }

  // The box's own corner pixels: painted, never the black of a hole.
  static std::vector<std::array<int, 2>> corners(const Box& b) {
    const int l = int(b.x) + 1, r = int(b.x + b.w) - 2, t = int(b.y) + 1, btm = int(b.y + b.h) - 2;
    return {{l, t}, {r, t}, {l, btm}, {r, btm}};
  }

  // Samples the screen until every point outside shows the page and every
  // corner is light (the light look paints its overlays white), or a
  // generous while passed, or the overlay went. Returns what went wrong,
  // empty when nothing did.
  std::string edges_hold(testing::LumraProcess& p, const std::string& selector, const Box& page) {
    std::string wrong = "never shown";
    bool seen_once = false;
    for (int i = 0; i < 400; ++i) {
      const std::optional<Box> b = box_of(p, selector);
      if (!b && seen_once) return selector + " went away:" + wrong;
      if (!b) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      seen_once = true;
      wrong.clear();
      for (const auto& pt : just_outside(*b, page)) {
        const auto seen = x_server().pixel(pt[0], pt[1]);
        if (!seen || !near(*seen, kPage))
          wrong += " outside " + std::to_string(pt[0]) + "," + std::to_string(pt[1]) + " shows " + text(seen) + ";";
      }
      for (const auto& pt : corners(*b)) {
        if (pt[1] < page.y + 1) continue;
        const auto seen = x_server().pixel(pt[0], pt[1]);
        if (!seen || (*seen)[0] < 150 || (*seen)[1] < 150 || (*seen)[2] < 150)
          wrong += " corner " + std::to_string(pt[0]) + "," + std::to_string(pt[1]) + " shows " + text(seen) + ";";
      }
      // Judged only on a picture taken while the overlay stood where it
      // was measured.
      const std::optional<Box> after = box_of(p, selector);
      if (wrong.empty() && after && after->x == b->x && after->y == b->y && after->w == b->w && after->h == b->h)
        return "";
      std::this_thread::sleep_for(50ms);
    }
    return selector + ":" + wrong;
  }
};

TEST_F(UiOverlayEdges, ThePageShowsUpToEachOverlayAndANoticeKeepsClearOfThePanelButtons) {
  LocalSite site;
  site.document("green", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Green field</title>"
                         "<style>html,body{margin:0;height:100%;background:rgb(0,230,0)}</style></head>"
                         "<body></body></html>");
  prepare_settings({{"theme", "light"}, {"restore_session", false}});
  auto p = start({site.url("green")});
  const json s = wait_state(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["loading"] == false && s["tabs"][0]["bounds"].is_object();
  });
  const json& b = s["tabs"][0]["bounds"];
  const Box page{b["x"].get<double>(), b["y"].get<double>(), b["w"].get<double>(), b["h"].get<double>()};
  ASSERT_TRUE(wait_ui(*p, shown(testid("address"))));

  // The suggestion list, opened by typing into the address bar.
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  keys("Green");
  ASSERT_TRUE(wait_ui(*p, shown(".suggestions")));
  EXPECT_EQ(edges_hold(*p, ".suggestions", page), "");
  key("Escape");
  ASSERT_TRUE(wait_ui(*p, "!(" + shown(".suggestions") + ")"));
  key("Escape");

  // A side panel, opened from the menu by clicks.
  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-history"))));
  press(*p, testid("menu-history"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "history"; }));
  const std::string panel = "[data-panel=history]";
  ASSERT_TRUE(wait_ui(*p, shown(panel)));
  EXPECT_EQ(edges_hold(*p, panel, page), "");

  // A notice about what a button at the panel's foot did (asked and
  // confirmed inside the panel): it shows inside the panel, above its
  // buttons.
  const std::string foot_button = panel + " .panel-foot .btn";
  press(*p, foot_button);
  ASSERT_TRUE(wait_ui(*p, shown(".dialog-form .btn.primary")));
  press(*p, ".dialog-form .btn.primary");
  ASSERT_TRUE(wait_ui(*p, shown(".toast")));
  const json overlap = ui(*p, "(function(){var t=document.querySelector('.toast').getBoundingClientRect();"
                              "return [...document.querySelectorAll('" + foot_button + "')].some(function(e){"
                              "var r=e.getBoundingClientRect();return t.left<r.right&&r.left<t.right&&"
                              "t.top<r.bottom&&r.top<t.bottom;});})()");
  EXPECT_EQ(overlap, false) << "the notice covers the panel's buttons";

  // The panel closed, the notice alone over the page (it fades after a
  // few seconds: each try starts a fresh one from the star when it went).
  press(*p, panel + " .panel-close");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"].is_null(); }));
  std::string notice_wrong = "never seen";
  for (int round = 0; round < 6 && !notice_wrong.empty(); ++round) {
    if (!ui(*p, shown(".toast")).get<bool>()) {
      press(*p, testid("star"));
      if (!wait_ui(*p, shown(".toast"))) continue;
    }
    notice_wrong = edges_hold(*p, ".toast", page);
  }
  EXPECT_EQ(notice_wrong, "");
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
