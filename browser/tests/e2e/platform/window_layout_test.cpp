#include "platform/gtk/gtk_internal.hpp"
#include "gtk_fixture.hpp"
#include "real_click.hpp"

namespace lumra::platform::e2e {
namespace {

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

std::string solid_page(const char* color) {
  return std::string("<html><body style='margin:0;background:") + color + "'></body></html>";
}

// The window's pixels, read back from the display until `expected` holds at
// every probe or the limit passes.
class Layout : public GtkE2e {
 protected:
  struct Probe {
    int x, y;
    Rgba color;
  };

  bool shows(const std::vector<Probe>& probes) {
    last_seen.clear();
    return wait([&] {
      auto pixels = gtk::read_window_pixels(*window);
      if (!pixels) return false;
      last_seen.clear();
      bool all = true;
      for (const auto& p : probes) {
        Rgba got = pixels->at(p.x, p.y);
        last_seen += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")=" + std::to_string(got.r) + "," +
                     std::to_string(got.g) + "," + std::to_string(got.b) + " ";
        all = all && got == p.color;
      }
      return all;
    }) || (describe_views(), false);
  }

  // How GTK saw each view when the pixels did not come, then the probed row
  // again once every view was asked to draw: tells a view GTK never drew
  // from a page that never painted (seen once in a loaded run: a lower
  // view stayed white where nothing covered it).
  void describe_views() {
    const auto n = [](auto v) { return std::to_string(v); };
    for (auto& v : views) {
      auto* view = dynamic_cast<gtk::GtkWebView*>(v.get());
      if (view == nullptr) continue;
      GtkWidget* widget = GTK_WIDGET(view->widget());
      GtkAllocation a;
      gtk_widget_get_allocation(widget, &a);
      GdkWindow* gdk = gtk_widget_get_window(widget);
      int x = -1, y = -1, w = -1, h = -1;
      if (gdk != nullptr) gdk_window_get_geometry(gdk, &x, &y, &w, &h);
      last_seen += "\n view " + n(v->id()) + ": visible " + n(gtk_widget_get_visible(widget)) + ", mapped " +
                   n(gtk_widget_get_mapped(widget)) + ", allocation " + n(a.x) + "," + n(a.y) + " " + n(a.width) + "x" +
                   n(a.height) + ", window " + n(x) + "," + n(y) + " " + n(w) + "x" + n(h) + ", window shown " +
                   n(gdk != nullptr && gdk_window_is_visible(gdk)) + ", process answers " +
                   n(webkit_web_view_get_is_web_process_responsive(view->widget()));
      gtk_widget_queue_draw(widget);
    }
    (void)gtk::run_until([] { return false; }, std::chrono::seconds(3));
    if (auto pixels = gtk::read_window_pixels(*window)) {
      last_seen += "\n after a redraw, row 150:";
      for (int x : {50, 150, 250}) {
        const Rgba got = pixels->at(x, 150);
        last_seen += " (" + n(x) + ")=" + n(got.r) + "," + n(got.g) + "," + n(got.b);
      }
    }
  }

  std::string last_seen;
};

TEST_F(Layout, ClippedUiViewShowsTheTabOutsideItsRegion) {
  WebView& ui = create({.role = ViewRole::ui, .html = solid_page("#ff0000"), .html_base_url = "lumra://ui/",
                        .bounds = {0, 0, 400, 300}, .hidden = false});
  WebView& tab = create({.html = solid_page("#0000ff"), .bounds = {0, 100, 400, 200}, .hidden = false});
  ASSERT_TRUE(wait([&] { return finished.size() >= 2; }));

  // The tab lies above the UI view and starts below its bars.
  ASSERT_TRUE(shows({{200, 50, kRed}, {200, 200, kBlue}})) << last_seen;

  // A popup open: the UI view on top, clipped to the bars and the popup.
  ui.raise_to_top();
  ui.set_clip_region(std::vector<Rect>{{0, 0, 400, 100}, {50, 150, 100, 50}});
  ASSERT_TRUE(shows({{200, 50, kRed}, {75, 175, kRed}, {200, 250, kBlue}, {300, 175, kBlue}})) << last_seen;

  // Without a clip the raised UI view covers everything.
  ui.set_clip_region(std::nullopt);
  ASSERT_TRUE(shows({{200, 250, kRed}, {300, 175, kRed}})) << last_seen;

  // The tab back on top; a hidden tab uncovers the UI view.
  tab.raise_to_top();
  ASSERT_TRUE(shows({{200, 50, kRed}, {200, 250, kBlue}})) << last_seen;
  tab.set_visible(false);
  ASSERT_TRUE(shows({{200, 250, kRed}})) << last_seen;
}

TEST_F(Layout, ClicksOutsideTheClipReachTheViewBelow) {
  auto page = [](const char* color, const char* name) {
    return std::string("<html><body style='margin:0;height:100vh;background:") + color +
           "' onmousedown=\"window.ipc.postMessage('" + name + " ' + event.clientX + ',' + event.clientY)\">"
           "</body></html>";
  };
  WebView& ui = create({.role = ViewRole::ui, .html = page("#ff0000", "ui"), .html_base_url = "lumra://ui/",
                        .bounds = {0, 0, 400, 300}, .hidden = false});
  create({.html = page("#0000ff", "tab"), .bounds = {0, 100, 400, 200}, .hidden = false});
  ASSERT_TRUE(wait([&] { return finished.size() >= 2; }));
  ui.raise_to_top();
  ui.set_clip_region(std::vector<Rect>{{0, 0, 400, 100}, {50, 150, 100, 50}});
  ASSERT_TRUE(shows({{75, 175, kRed}, {300, 175, kBlue}})) << last_seen;

  ASSERT_TRUE(real_click(300, 175));  // outside the clip: the tab below
  ASSERT_TRUE(wait_message("tab 300,75"));
  ASSERT_TRUE(real_click(75, 175));  // the popup piece: the UI view
  ASSERT_TRUE(wait_message("ui 75,175"));
  ASSERT_TRUE(real_click(200, 50));  // the bars
  ASSERT_TRUE(wait_message("ui 200,50"));
}

TEST_F(Layout, PageFullscreenAndTitlesAreReported) {
  create({.html = "<html><head><title>First</title></head><body style='margin:0;height:100vh' "
                  "onclick=\"document.title = 'Second'; document.documentElement.requestFullscreen()\"></body></html>",
          .bounds = {0, 0, 400, 300},
          .hidden = false});
  ASSERT_TRUE(wait([&] { return !finished.empty() && !titles.empty(); }));
  EXPECT_EQ(titles.back(), "First");
  ASSERT_TRUE(real_click(200, 150));  // fullscreen needs a user's gesture
  ASSERT_TRUE(wait([&] { return !fullscreen.empty() && titles.back() == "Second"; }));
  EXPECT_TRUE(fullscreen.front());
}

TEST_F(Layout, PlaceBelowAndBoundsMoveViews) {
  WebView& red = create({.html = solid_page("#ff0000"), .bounds = {0, 0, 200, 300}, .hidden = false});
  WebView& blue = create({.html = solid_page("#0000ff"), .bounds = {100, 0, 200, 300}, .hidden = false});
  ASSERT_TRUE(wait([&] { return finished.size() >= 2; }));
  ASSERT_TRUE(shows({{150, 150, kBlue}, {50, 150, kRed}})) << last_seen;
  blue.place_below(red);
  ASSERT_TRUE(shows({{150, 150, kRed}, {250, 150, kBlue}})) << last_seen;
  red.set_bounds({0, 0, 100, 300});
  ASSERT_TRUE(shows({{150, 150, kBlue}, {50, 150, kRed}})) << last_seen;
}

TEST_F(Layout, WindowReportsItsClientSize) {
  ASSERT_TRUE(wait([&] { return window->client_size() == Size{400, 300}; }));
  EXPECT_GE(window->scale_factor(), 1.0);
  EXPECT_GT(window->monitor_size().w, 0);
  EXPECT_FALSE(window->minimized());
}

}  // namespace
}  // namespace lumra::platform::e2e
