// The main window as the user meets it from outside the page: resized by the
// window manager, and the colour under a page that paints none of its own.
#include <thread>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;
class UiWindow : public UiSession {
 protected:
  // The engine's own idea of its view's size, read inside the page.
  static json inner_size(testing::LumraProcess& p, const char* target) {
    const json answer = ask(p, {{"op", "script"}, {"target", target}, {"source", "[innerWidth,innerHeight]"}});
    return answer.contains("result") ? answer["result"] : json();
  }
};

TEST_F(UiWindow, AResizeFromOutsideLaysOutBarsAndPageForTheNewSizeAtOnce) {
  LocalSite site;
  site.page("plain", "Обычная страница", "<p>Текст</p>");
  prepare_settings({{"restore_session", false}});
  auto p = start({site.url("plain")});
  wait_state(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["loading"] == false; });

  for (const auto& [w, h] : {std::pair{1000, 640}, std::pair{1400, 900}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ASSERT_TRUE(x_server().resize_window(w, h));
    const json s = wait_state(*p, [&](const json& s) {
      const json& page = s["tabs"][0]["bounds"];
      return s["client"]["w"] == w && s["client"]["h"] == h && s["ui_bounds"]["w"] == w && s["ui_bounds"]["h"] == h &&
             page.is_object() && page["w"] == w && page["y"].get<double>() + page["h"].get<double>() == h;
    });
    const double top = s["tabs"][0]["bounds"]["y"].get<double>();
    // What the engine lays out follows what the core asked for.
    json ui_size, page_size;
    for (int i = 0; i < 600; ++i) {
      ui_size = inner_size(*p, "ui");
      page_size = inner_size(*p, "tab");
      if (ui_size == json{w, h} && page_size == json{w, h - top}) break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(ui_size, (json{w, h}));
    EXPECT_EQ(page_size, (json{w, h - top}));
    // The caption buttons at the right end of the bars are inside the window.
    const json close_right =
        ui(*p, "(function(){var e=document.querySelector('button.winbtn.close');"
               "return e?e.getBoundingClientRect().right:null;})()");
    ASSERT_TRUE(close_right.is_number());
    EXPECT_LE(close_right.get<double>(), w);
    EXPECT_GT(close_right.get<double>(), w - 60);
  }
  finish(*p);
}

TEST_F(UiWindow, APlainPageIsDrawnOnWhiteInADarkLook) {
  LocalSite site;
  // Black text, no colours of its own.
  site.document("plain", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Без фона</title></head>"
                         "<body><p>Текст</p></body></html>");
  prepare_settings({{"ui_style", "lumra"}, {"theme", "dark"}, {"restore_session", false}});
  auto p = start({site.url("plain")});
  const json s = wait_state(*p, [](const json& s) {
    return s["tabs"].size() == 1 && s["tabs"][0]["loading"] == false && s["tabs"][0]["bounds"].is_object();
  });
  const json& page = s["tabs"][0]["bounds"];
  // A point inside the page, far from its only line of text.
  const int x = static_cast<int>(page["x"].get<double>() + page["w"].get<double>() / 2);
  const int y = static_cast<int>(page["y"].get<double>() + page["h"].get<double>() - 40);
  std::optional<std::array<std::uint8_t, 3>> seen;
  for (int i = 0; i < 600; ++i) {
    seen = x_server().pixel(x, y);
    if (seen == std::array<std::uint8_t, 3>{255, 255, 255}) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, (std::array<std::uint8_t, 3>{255, 255, 255}))
      << "seen " << int((*seen)[0]) << "," << int((*seen)[1]) << "," << int((*seen)[2]);
  // The browser's own UI keeps the dark look.
  EXPECT_TRUE(wait_ui(*p, "document.body.classList.contains('theme-dark')"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
