/*
 * Saves the active page as a PNG picture or an MHTML file. A screenshot takes two trips through
 * the event queue: capture_full_page has a script measure the page and posts a CaptureRequest,
 * then capture_request works out the limits and has the engine draw. The engine callbacks write
 * the file and post a StatusText, which show_save_outcome turns into the status line and the
 * toast. The callbacks hold copies of the event proxy, the view id and, where they save, the
 * clock, not the App or the Tab, because the tab may be closed before an answer comes.
 */
#include "app/page_tools/capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/events/event_queue.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "base/save_path.hpp"

namespace lumra::app::page_tools {
namespace fs = std::filesystem;

namespace {

// The outer parentheses make this an expression whose value is the object; without them the brace
// would open a block. A document shorter than the window counts as the window's size, and the 1
// keeps both sides above zero, as measured_size demands.
constexpr const char* kMeasureScript =
    "({width: Math.max(document.documentElement.scrollWidth, window.innerWidth, 1), "
    "height: Math.max(document.documentElement.scrollHeight, window.innerHeight, 1)})";
constexpr const char* kNoPage = "Сначала открой страницу.";

void push(App& app) { chrome::sync_chrome_ui(app); }

// The panel goes before the relayout so that the layout is computed without it. The push comes
// last and also carries the status text the callers set just before.
void close_panel_push(App& app) {
  app.ui.open_panel.reset();
  tabs::relayout(app);
  push(app);
}

// Null also for a tab that has no web view, so callers can use tab->webview without testing it
// again.
Tab* active_page(App& app) {
  Tab* tab = tabs::active_tab(app.tabs);
  return tab != nullptr && tab->webview ? tab : nullptr;
}

std::string system_error_text(int code) { return std::error_code(code, std::system_category()).message(); }

// The whole text, written in place into the file unique_save_path made for
// it. A failed write removes what was begun; a file that could not be
// opened is left alone, as it may not be ours.
std::expected<void, std::string> write_all(const fs::path& path, const std::string& bytes) {
  // There is no O_CREAT: the file must exist already, and a missing one is an error rather than a
  // new file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  std::size_t done = 0;
  int failure = 0;
  // write may take fewer bytes than it was given. If 6 of 10 bytes go in the first call, the next
  // one starts at offset 6 with 4 left.
  while (done < bytes.size() && failure == 0) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is counted as EIO; otherwise the loop would never
    // end.
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too, but it must
  // not hide an earlier error.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return {};
  // An error from the removal is dropped, so the caller hears why the write failed.
  std::error_code ignored;
  fs::remove(path, ignored);
  return std::unexpected(system_error_text(failure));
}

// Posts the outcome of one save: the path, or the failure under `failed`.
void report(const EventProxy& proxy, ViewId view, const std::string& label, const std::string& failed,
            const std::expected<fs::path, std::string>& saved) {
  if (saved) {
    (void)send_app_event(proxy, StatusText{label, saved->string(), view});
  } else {
    (void)send_app_event(proxy, StatusText{failed, saved.error(), view});
  }
}

}  // namespace

// With 2 device pixels per CSS pixel a side may be floor(32767 / 2) = 16383. A page of 1200 x
// 20000 is first clamped to 1200 x 16383, which exceeds the area of 64000000 / 4 = 16000000, so
// the height becomes floor(16000000 / 1200) = 13333.
platform::Size capture_limit(double width, double height, double device_per_css) {
  const double f = std::isfinite(device_per_css) && device_per_css > 0 ? device_per_css : 1;
  const double most = std::max(1.0, std::min(kMaxCaptureSide, std::floor(kMaxPictureSide / f)));
  // A side that is infinite or not a number becomes 1, so the result is a usable size whatever
  // came in.
  auto side = [most](double v) { return std::isfinite(v) ? std::clamp(std::floor(v), 1.0, most) : 1.0; };
  const double w = side(width);
  double h = side(height);
  // Both sides grow with the factor, so the area limit in CSS pixels shrinks with its square.
  const double area = kMaxCapturePixels / (f * f);
  if (w * h > area) h = std::max(1.0, std::floor(area / w));
  return {w, h};
}

// The page's sides are floored before comparing because capture_limit floors them too: a height of
// 800.6 captured as 800 is not a cut. When both sides were cut, the note speaks of the height
// alone.
std::string capture_cut_note(platform::Size page, platform::Size captured) {
  auto whole = [](double v) { return std::to_string(static_cast<long long>(std::floor(v))); };
  if (std::floor(page.h) > captured.h)
    return " (на снимке верхние " + whole(captured.h) + " из " + whole(page.h) + " пикселей страницы)";
  if (std::floor(page.w) > captured.w)
    return " (на снимке левые " + whole(captured.w) + " из " + whole(page.w) + " пикселей ширины страницы)";
  return {};
}

// Parsing runs without exceptions: malformed text gives a discarded value, which is not an object
// and so ends as none. A missing or non-numeric member reads as 0 and is refused with the sizes
// that are not positive.
std::optional<platform::Size> measured_size(std::string_view json_text) {
  const auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto number = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  const double w = number("width");
  const double h = number("height");
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return platform::Size{w, h};
}

// The engine's answer is checked before unique_save_path runs, because that call already creates
// the file and a failed capture would leave an empty one behind.
std::expected<fs::path, std::string> save_capture(const fs::path& folder, std::string_view extension,
                                                  const platform::CaptureResult& bytes, const base::Clock& clock) {
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->empty()) return std::unexpected(std::string("пустой ответ браузерного движка"));
  const fs::path path = base::unique_save_path(folder, extension, clock);
  if (auto written = write_all(path, *bytes); !written) return std::unexpected(written.error());
  return path;
}

void capture_full_page(App& app) {
  Tab* tab = active_page(app);
  if (tab == nullptr) {
    app.status = kNoPage;
    return push(app);
  }
  tab->webview->run_script(kMeasureScript, platform::ScriptWorld::isolated,
                           [proxy = app.proxy, view = tab->id](platform::ScriptResult result) {
                             if (!result) return;
                             if (auto size = measured_size(*result))
                               (void)send_app_event(proxy, CaptureRequest{view, size->w, size->h});
                           });
  app.status = "Готовлю скриншот страницы…";
  close_panel_push(app);
}

// The tab is looked up again by id, since it may have closed while the page was being measured;
// then the request is dropped silently.
void capture_request(App& app, const CaptureRequest& request) {
  Tab* tab = nullptr;
  for (Tab& t : app.tabs.list)
    if (t.id == request.view) tab = &t;
  if (tab == nullptr || !tab->webview) return;
  // Written as a negated comparison so that a product that is not a number is refused as well. A
  // page of 8000 x 32000 is exactly at the limit and is still drawn.
  if (!(request.width * request.height <= kMaxDrawnPixels)) {
    app.status = "Не удалось сохранить скриншот: страница слишком большая для снимка";
    return push(app);
  }
  // The engine draws in device pixels: the page's zoom times the screen's scale.
  const double device_per_css = tab->zoom * (app.window ? app.window->scale_factor() : 1.0);
  const platform::Size limit = capture_limit(request.width, request.height, device_per_css);
  const std::string note = capture_cut_note({request.width, request.height}, limit);
  tab->webview->snapshot_png(limit, [proxy = app.proxy, view = request.view, clock = app.clock,
                                     note](platform::CaptureResult png) {
    auto saved = save_capture(base::app_pictures_dir(), "png", png, *clock);
    // The note follows the path: the page's notice names the file (the
    // last part of the path) and says the same.
    if (saved) saved = fs::path(saved->string() + note);
    report(proxy, view, "Скриншот", "Не удалось сохранить скриншот", saved);
  });
}

void start_page_save(App& app) {
  Tab* tab = active_page(app);
  if (tab == nullptr) {
    app.status = kNoPage;
    return push(app);
  }
  tab->webview->save_mhtml([proxy = app.proxy, view = tab->id, clock = app.clock](platform::CaptureResult page) {
    report(proxy, view, "Страница сохранена", "Не удалось сохранить страницу",
           save_capture(base::app_downloads_dir(), "mhtml", page, *clock));
  });
  app.status = "Сохраняю страницу…";
  close_panel_push(app);
}

// The detail is either a path or an error text, and being absolute is what tells them apart.
// "/home/u/a.png" stays whole in the status line while the page's toast gets "a.png"; an error
// text goes to both unchanged.
void show_save_outcome(App& app, const StatusText& outcome) {
  app.status = outcome.title + ": " + outcome.detail;
  const fs::path saved(outcome.detail);
  const std::string note = saved.is_absolute() ? outcome.title + ": " + saved.filename().string() : app.status;
  tabs::show_page_toast(app, outcome.view, note);
  push(app);
}

}  // namespace lumra::app::page_tools
