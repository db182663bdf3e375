#include <algorithm>
#include <cmath>
#include <memory>

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/internal_pages.hpp"

namespace lumra::platform::gtk {
namespace {

int px(double v) { return static_cast<int>(std::lround(v)); }

std::string normalized(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE),
                          nullptr);
  if (uri == nullptr) return url;
  char* text = g_uri_to_string(uri);
  std::string out = text;
  g_free(text);
  g_uri_unref(uri);
  return out;
}

struct ScriptJob {
  ScriptCallback done;
};

void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptJob> job(static_cast<ScriptJob*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    // A cancelled job belongs to a destroyed view: its callback must not run.
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string message = error->message;
    g_error_free(error);
    if (!cancelled) job->done(std::unexpected(message));
    return;
  }
  char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  std::string text = json != nullptr ? json : "null";  // undefined has no JSON form
  g_free(json);
  if (value != nullptr) g_object_unref(value);
  job->done(std::move(text));
}

struct CaptureJob {
  CaptureCallback done;
  int width = 0;  // device pixels the picture is cut to
  int height = 0;
  double factor = 1;  // device pixels per CSS pixel
  GCancellable* cancellable = nullptr;  // the view's; referenced while the job lives
  // Drawing in tiles: the picture so far, the next page offset to show
  // (CSS pixels) and where the page stood before.
  cairo_surface_t* canvas = nullptr;
  double next_y = 0;
  double last_y = -1;  // where the last tile began
  double saved_x = 0;
  double saved_y = 0;

  ~CaptureJob() {
    if (canvas != nullptr) cairo_surface_destroy(canvas);
    if (cancellable != nullptr) g_object_unref(cancellable);
  }
};

// The user reads our words, never the engine's: its message goes to the log.
constexpr const char* kNotDrawn = "браузерный движок не нарисовал страницу";
constexpr const char* kNotSaved = "браузерный движок не сохранил страницу";

// A cancelled job belongs to a destroyed view: its callback must not run.
bool report_error(CaptureJob& job, GError* error, const char* what) {
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (!cancelled) log_warn(std::string(what) + ": " + error->message);
  g_error_free(error);
  if (!cancelled) job.done(std::unexpected(std::string(what)));
  return true;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The picture's top left part of at most the job's size, as PNG bytes.
CaptureResult encode_png(cairo_surface_t* picture, int limit_w, int limit_h) {
  const int w = std::min(cairo_image_surface_get_width(picture), limit_w);
  const int h = std::min(cairo_image_surface_get_height(picture), limit_h);
  if (w <= 0 || h <= 0) return std::unexpected(std::string("пустой снимок"));
  cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(cut);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(cut, append_bytes, &png);
  cairo_surface_destroy(cut);
  if (status != CAIRO_STATUS_SUCCESS) {
    log_warn(std::string("снимок не записан в PNG: ") + cairo_status_to_string(status));
    return std::unexpected(std::string("снимок не записан в PNG"));
  }
  return png;
}

// A page too tall for the engine to draw at once (its pictures end near
// 32,000 pixels) is drawn a screen at a time: the page is scrolled in the
// browser's own script world, each visible part is painted into one
// picture of the job's size, and the page goes back where it stood.
void show_next_tile(WebKitWebView* view, std::unique_ptr<CaptureJob> job);
void tile_shown(GObject* source, GAsyncResult* result, gpointer data);

// Fixed and sticky elements stand in every screen of the page: drawn in
// the first tile only, they are hidden for the others and shown again at
// the end (their own inline visibility put back).
constexpr const char* kHideFixed =
    "if(!window.__lumraShotFixed){window.__lumraShotFixed=[];for(const e of document.querySelectorAll('*')){"
    "const p=getComputedStyle(e).position;if(p==='fixed'||p==='sticky'){window.__lumraShotFixed.push([e,"
    "e.style.getPropertyValue('visibility'),e.style.getPropertyPriority('visibility')]);"
    "e.style.setProperty('visibility','hidden','important');}}}";
constexpr const char* kShowFixed =
    "if(window.__lumraShotFixed){for(const [e,v,p] of window.__lumraShotFixed){if(v)e.style.setProperty("
    "'visibility',v,p);else e.style.removeProperty('visibility');}delete window.__lumraShotFixed;}";

// A hidden view draws no frames: its tiles would wait for the user to come
// back and then scroll the page in front of them. The capture stops instead.
constexpr const char* kHiddenTab = "вкладку скрыли до конца снимка, открой её и повтори";

bool shown_on_screen(WebKitWebView* view) {
  return gtk_widget_get_visible(GTK_WIDGET(view)) && gtk_widget_get_mapped(GTK_WIDGET(view));
}

void finish_tiles(WebKitWebView* view, std::unique_ptr<CaptureJob> job, const char* failure = nullptr) {
  // Numbers into script text go through the JSON writer: std::to_string
  // of a double follows the process locale, and a ru_RU "812,500000" is
  // two arguments to scrollTo.
  const std::string back = std::string(kShowFixed) + "window.scrollTo(" + json::format_f64(job->saved_x) + "," +
                           json::format_f64(job->saved_y) + ")";
  webkit_web_view_evaluate_javascript(view, back.c_str(), -1, kIsolatedWorld, nullptr, nullptr, nullptr, nullptr);
  if (failure != nullptr) return job->done(std::unexpected(std::string(failure)));
  if (job->canvas == nullptr) return job->done(std::unexpected(std::string(kNotDrawn)));
  cairo_surface_flush(job->canvas);
  job->done(encode_png(job->canvas, job->width, job->height));
}

void tile_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CaptureJob> job(static_cast<CaptureJob*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  cairo_surface_t* tile = webkit_web_view_get_snapshot_finish(view, result, &error);
  if (error != nullptr) {
    report_error(*job, error, kNotDrawn);
    return;
  }
  if (tile == nullptr || cairo_surface_get_type(tile) != CAIRO_SURFACE_TYPE_IMAGE) {
    if (tile != nullptr) cairo_surface_destroy(tile);
    return job->done(std::unexpected(std::string(kNotDrawn)));
  }
  if (job->canvas == nullptr) {
    job->width = std::min(job->width, cairo_image_surface_get_width(tile));
    job->canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, job->width, job->height);
    if (cairo_surface_status(job->canvas) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(tile);
      return job->done(std::unexpected(std::string("не хватило памяти для снимка")));
    }
  }
  cairo_t* cr = cairo_create(job->canvas);
  cairo_set_source_surface(cr, tile, 0, std::round(job->next_y * job->factor));
  cairo_paint(cr);
  cairo_destroy(cr);
  const double tile_css = cairo_image_surface_get_height(tile) / job->factor;
  cairo_surface_destroy(tile);
  job->next_y += tile_css;
  if (job->next_y * job->factor >= job->height || tile_css < 1) return finish_tiles(view, std::move(job));
  show_next_tile(view, std::move(job));
}

void show_next_tile(WebKitWebView* view, std::unique_ptr<CaptureJob> job) {
  // Two frames after the scroll the page has painted where it now stands;
  // a hidden view draws none, so the wait also ends after a while (and the
  // tile is not taken, see tile_shown).
  const std::string body = std::string(job->canvas != nullptr ? kHideFixed : "") + "window.scrollTo(0," +
                           json::format_f64(job->next_y) +
                           ");await new Promise(function(r){requestAnimationFrame(function(){"
                           "requestAnimationFrame(r);});setTimeout(r,1000);});return [scrollX,scrollY];";
  GCancellable* cancellable = job->cancellable;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, kIsolatedWorld, nullptr,
                                                 cancellable, tile_shown, job.release());
}

void tile_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CaptureJob> job(static_cast<CaptureJob*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  if (error != nullptr) {
    report_error(*job, error, kNotDrawn);
    return;
  }
  // The page may stop short of the offset asked for (its last screen):
  // the tile goes where the page really stands.
  JSCValue* y = jsc_value_object_get_property_at_index(value, 1);
  const double at = jsc_value_is_number(y) ? jsc_value_to_double(y) : job->next_y;
  g_object_unref(y);
  g_object_unref(value);
  if (!shown_on_screen(view)) return finish_tiles(view, std::move(job), kHiddenTab);
  if (job->canvas != nullptr && at <= job->last_y + 0.5) return finish_tiles(view, std::move(job));  // no further
  job->last_y = at;
  job->next_y = at;
  GCancellable* cancellable = job->cancellable;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
                               tile_drawn, job.release());
}

void scroll_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CaptureJob> job(static_cast<CaptureJob*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (error != nullptr) {
    report_error(*job, error, kNotDrawn);
    return;
  }
  JSCValue* x = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* y = jsc_value_object_get_property_at_index(value, 1);
  job->saved_x = jsc_value_is_number(x) ? jsc_value_to_double(x) : 0;
  job->saved_y = jsc_value_is_number(y) ? jsc_value_to_double(y) : 0;
  g_object_unref(x);
  g_object_unref(y);
  g_object_unref(value);
  show_next_tile(view, std::move(job));
}

void draw_in_tiles(WebKitWebView* view, std::unique_ptr<CaptureJob> job) {
  GCancellable* cancellable = job->cancellable;
  webkit_web_view_evaluate_javascript(view, "[scrollX,scrollY]", -1, kIsolatedWorld, nullptr, cancellable,
                                      scroll_read, job.release());
}

void snapshot_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CaptureJob> job(static_cast<CaptureJob*>(data));
  GError* error = nullptr;
  cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    // Too large to draw at once: a screen at a time.
    log_info(std::string("снимок страницы по частям: ") + error->message);
    g_error_free(error);
    return draw_in_tiles(WEBKIT_WEB_VIEW(source), std::move(job));
  }
  if (picture == nullptr || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) {
    if (picture != nullptr) cairo_surface_destroy(picture);
    return job->done(std::unexpected(std::string(kNotDrawn)));
  }
  CaptureResult png = encode_png(picture, job->width, job->height);
  cairo_surface_destroy(picture);
  job->done(std::move(png));
}

struct CookieJob {
  CookiesCallback done;
};

void cookies_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieJob> job(static_cast<CookieJob*>(data));
  GError* error = nullptr;
  GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error != nullptr) {
    // A cancelled read belongs to a destroyed view: its callback must not run.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string message = error->message;
    g_error_free(error);
    if (!cancelled) job->done(std::unexpected(std::move(message)));
    return;
  }
  std::vector<std::pair<std::string, std::string>> cookies;
  for (GList* item = list; item != nullptr; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    const char* name = soup_cookie_get_name(cookie);
    const char* value = soup_cookie_get_value(cookie);
    cookies.emplace_back(name != nullptr ? name : "", value != nullptr ? value : "");
  }
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  job->done(std::move(cookies));
}

void save_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CaptureJob> job(static_cast<CaptureJob*>(data));
  GError* error = nullptr;
  GInputStream* stream = webkit_web_view_save_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    report_error(*job, error, kNotSaved);
    return;
  }
  // The engine hands the finished document over as an in-memory stream.
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    gsize got = 0;
    if (!g_input_stream_read_all(stream, chunk, sizeof chunk, &got, nullptr, &error)) break;
    text.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  g_object_unref(stream);
  if (error != nullptr) {
    report_error(*job, error, kNotSaved);
    return;
  }
  job->done(std::move(text));
}

}  // namespace

GtkWebView::GtkWebView(GtkViewHost& host, std::uint64_t id, WebKitWebView* view, const WebViewOptions& options,
                       WebViewEvents events)
    : host_(host), id_(id), view_(view), events_(std::move(events)), cancellable_(g_cancellable_new()),
      look_(options.background) {
  if (options.role == ViewRole::ui) {
    FirstContent first = first_content(options);
    lock_.emplace(first.kind == FirstContent::Kind::url ? first.text : first.base_url);
    g_object_set_data(G_OBJECT(view_), kUiViewMark, GINT_TO_POINTER(1));
  }
  connect_signals();
}

GtkWebView::~GtkWebView() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (clip_region_ != nullptr) cairo_region_destroy(clip_region_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  host_.forget(id_);
  gtk_widget_destroy(GTK_WIDGET(view_));
}

void GtkWebView::connect_signals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  if (!is_ui()) {
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_commit_background), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri), this);
  // Back or Forward to an entry of the same document is a request that
  // loads nothing, yet counts as loading while asked: its address is told
  // when that ends.
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(on_uri), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(on_history_changed), this);
  g_signal_connect(view_, "notify::favicon", G_CALLBACK(on_favicon), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(view_, "draw", G_CALLBACK(on_draw), this);
}

std::string GtkWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

void GtkWebView::navigate(const std::string& url) {
  expect_own(WEBKIT_NAVIGATION_TYPE_OTHER, normalized(url));
  webkit_web_view_load_uri(view_, url.c_str());
}

// How many of a view's own documents stay reachable through its history.
constexpr std::size_t kDocumentsKept = 24;

// A tab's own page is a real entry of the view's history: it is loaded
// from its internal address, where this view serves the document it was
// given, so Back, Forward and Reload come to it as to any page. Loading
// the address the view shows already replaces that entry.
void GtkWebView::load_html(const std::string& html, const std::string& base_url) {
  if (!is_ui() && base_url.starts_with("lumra://")) {
    std::string key = normalized(base_url);
    std::erase_if(documents_, [&](const auto& d) { return d.first == key; });
    documents_.emplace_back(std::move(key), html);
    if (documents_.size() > kDocumentsKept) documents_.erase(documents_.begin());
    navigate(base_url);
    return;
  }
  expect_own(WEBKIT_NAVIGATION_TYPE_OTHER, normalized(base_url));
  webkit_web_view_load_html(view_, html.c_str(), base_url.c_str());
}

// Asked about already: the core refused `url` and gives this page instead.
void GtkWebView::show_in_place_of(const std::string& url, const std::string& html) {
  expect_own(WEBKIT_NAVIGATION_TYPE_OTHER, normalized(url), true);
  webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
}

void GtkWebView::reload() {
  expect_own(WEBKIT_NAVIGATION_TYPE_RELOAD, {});
  webkit_web_view_reload(view_);
}
void GtkWebView::go_back() {
  expect_own(WEBKIT_NAVIGATION_TYPE_BACK_FORWARD, {});
  webkit_web_view_go_back(view_);
}
void GtkWebView::go_forward() {
  expect_own(WEBKIT_NAVIGATION_TYPE_BACK_FORWARD, {});
  webkit_web_view_go_forward(view_);
}

const std::string* GtkWebView::document_for(const std::string& uri) const {
  const std::string key = normalized(uri);
  for (auto it = documents_.rbegin(); it != documents_.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

bool GtkWebView::can_go_back() const { return webkit_web_view_can_go_back(view_); }
bool GtkWebView::can_go_forward() const { return webkit_web_view_can_go_forward(view_); }

void GtkWebView::download(const std::string& url) { gtk_downloads::download_uri(view_, url); }

bool GtkWebView::ask_core(const std::string& url, bool post) {
  if (events_.on_navigation_request) return events_.on_navigation_request(url, post);
  return !events_.on_navigation_starting || events_.on_navigation_starting(url);
}

namespace {
bool is_post(WebKitURIRequest* request) {
  const char* method = request != nullptr ? webkit_uri_request_get_http_method(request) : nullptr;
  return method != nullptr && std::string_view(method) == "POST";
}
}  // namespace

namespace {
constexpr std::size_t kOwnRequestsKept = 4;
constexpr gint64 kOwnRequestLifetimeUs = 60 * G_USEC_PER_SEC;
}  // namespace

void GtkWebView::expect_own(WebKitNavigationType type, std::string url, bool settled) {
  own_requests_.push_back(OwnRequest{type, std::move(url), g_get_monotonic_time(), settled});
  if (own_requests_.size() > kOwnRequestsKept) own_requests_.pop_front();
}

GtkWebView::Own GtkWebView::take_own_request(WebKitNavigationAction* action, const std::string& uri) {
  const gint64 now = g_get_monotonic_time();
  std::erase_if(own_requests_, [now](const OwnRequest& r) { return now - r.started > kOwnRequestLifetimeUs; });
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  const std::string key = normalized(uri);
  const auto it = std::find_if(own_requests_.begin(), own_requests_.end(), [&](const OwnRequest& r) {
    return r.type == type && (r.url.empty() || r.url == key);
  });
  if (it == own_requests_.end()) return Own::no;
  const Own own = it->settled ? Own::settled : Own::to_ask;
  own_requests_.erase(it);
  return own;
}

// A main-frame response whose navigation was not asked about before its
// request left (the frame could not be told): ask once, before the page
// changes. Subframes are never asked.
bool GtkWebView::vet_response(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return true;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  std::string uri = webkit_uri_request_get_uri(request);
  bool vetted = vetted_ == uri;
  vetted_.reset();
  return vetted || ask_core(uri, is_post(request));
}

namespace {

bool is_web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// The engine sends a redirect's request with its destination: "document"
// for the main frame, "iframe" or "frame" for a subframe.
std::optional<bool> redirect_in_main_frame(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (dest == nullptr) return std::nullopt;
  return std::string_view(dest) == "document";
}

// Asked of the top document (in the browser's own world, which page code
// cannot reach) while the navigation waits: without subframes it can only
// be the main frame's; with them, a mouse click is the main frame's unless
// the focus is inside a frame, where the click landed.
constexpr const char* kFrameProbe =
    "(function(){if(window.frames.length===0)return 'main';var a=document.activeElement;"
    "return a&&(a.tagName==='IFRAME'||a.tagName==='FRAME')?'frame':'top-focus';})()";

}  // namespace

// WebKitGTK does not say which frame a navigation is for. A page-started
// navigation waits until that is known, and one of the main frame is asked
// before its request leaves; one that stays unknown goes on and its
// response is vetted instead.
struct GtkWebView::PendingNavigation {
  GtkWebView* view;
  WebKitPolicyDecision* decision;  // a reference of ours
  std::string uri;
  bool post;
  bool mouse_click;
};

void GtkWebView::decide_page_navigation(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                                        const std::string& uri) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const bool post = is_post(request);
  if (!is_web_address(uri)) return webkit_policy_decision_use(decision);
  if (webkit_navigation_action_is_redirect(action)) {
    if (auto main = redirect_in_main_frame(request)) return settle(decision, uri, post, *main);
  }
  // A link aimed at a named frame is that frame's whatever the focus.
  const char* target = webkit_navigation_action_get_frame_name(action);
  const std::string_view frame = target != nullptr ? target : "";
  const bool mouse_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                           webkit_navigation_action_get_mouse_button(action) != 0 &&
                           (frame.empty() || frame == "_self" || frame == "_top");
  auto* pending = new PendingNavigation{this, WEBKIT_POLICY_DECISION(g_object_ref(decision)), uri, post, mouse_click};
  webkit_web_view_evaluate_javascript(view_, kFrameProbe, -1, kIsolatedWorld, nullptr, cancellable_,
                                      &GtkWebView::frame_probed, pending);
}

void GtkWebView::frame_probed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNavigation> pending(static_cast<PendingNavigation*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::string answer;
  if (value != nullptr) {
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    answer = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  const bool view_gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (!view_gone) {
    const bool main = answer == "main" || (answer == "top-focus" && pending->mouse_click);
    // Unknown stays unknown: only the response can tell.
    if (main) {
      pending->view->settle(pending->decision, pending->uri, pending->post, true);
    } else {
      webkit_policy_decision_use(pending->decision);
    }
  }
  g_object_unref(pending->decision);
}

void GtkWebView::settle(WebKitPolicyDecision* decision, const std::string& uri, bool post, bool main_frame) {
  if (!main_frame) return webkit_policy_decision_use(decision);
  if (!ask_core(uri, post)) return webkit_policy_decision_ignore(decision);
  vetted_ = uri;
  webkit_policy_decision_use(decision);
}

void GtkWebView::run_script(const std::string& source, ScriptWorld world, ScriptCallback done) {
  const char* world_name = world == ScriptWorld::isolated ? kIsolatedWorld : nullptr;
  if (!done) {
    webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()), world_name, nullptr,
                                        cancellable_, nullptr, nullptr);
    return;
  }
  webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()), world_name, nullptr,
                                      cancellable_, script_finished, new ScriptJob{std::move(done)});
}

void GtkWebView::snapshot_png(Size limit, CaptureCallback done) {
  // The engine draws in device pixels, scaled by the page's zoom.
  const double factor = gtk_widget_get_scale_factor(GTK_WIDGET(view_)) * webkit_web_view_get_zoom_level(view_);
  // Cairo's pictures end at 32,767 pixels a side (device pixels: a zoomed
  // page or a 2x screen reaches that before the CSS limit).
  constexpr int kPictureSide = 32767;
  auto* job = new CaptureJob{std::move(done), std::min(px(limit.w * factor), kPictureSide),
                             std::min(px(limit.h * factor), kPictureSide), factor,
                             G_CANCELLABLE(g_object_ref(cancellable_))};
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
                               snapshot_finished, job);
}

void GtkWebView::save_mhtml(CaptureCallback done) {
  webkit_web_view_save(view_, WEBKIT_SAVE_MODE_MHTML, cancellable_, save_finished, new CaptureJob{std::move(done)});
}

void GtkWebView::cookies_for_url(const std::string& url, CookiesCallback done) {
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view_);
  WebKitCookieManager* manager = data != nullptr ? webkit_website_data_manager_get_cookie_manager(data) : nullptr;
  if (manager == nullptr) return done(std::unexpected(std::string("нет хранилища cookie")));
  webkit_cookie_manager_get_cookies(manager, url.c_str(), cancellable_, cookies_finished, new CookieJob{std::move(done)});
}

void GtkWebView::set_bounds(const Rect& bounds) {
  bounds_ = bounds;
  gtk_layout_move(GTK_LAYOUT(host_.layout()), GTK_WIDGET(view_), px(bounds.x), px(bounds.y));
  gtk_widget_set_size_request(GTK_WIDGET(view_), std::max(px(bounds.w), 1), std::max(px(bounds.h), 1));
  take_place_now();
  if (clip_) apply_clip();  // the clip is given in client coordinates
}

void GtkWebView::set_visible(bool visible) {
  gtk_widget_set_visible(GTK_WIDGET(view_), visible);
  if (!visible) return;
  take_place_now();
  host_.apply_stacking();
}

// The layout would place a shown or moved view at its next frame; until
// then a view just shown is one pixel large, and a click already on its
// way (right after Ctrl+T) fell through it to the view below. It takes its
// place at once instead; the layout's own pass later gives the same.
void GtkWebView::take_place_now() {
  GtkWidget* widget = GTK_WIDGET(view_);
  if (!gtk_widget_get_visible(widget) || !gtk_widget_get_realized(host_.layout())) return;
  GtkRequisition wanted;
  gtk_widget_get_preferred_size(widget, &wanted, nullptr);
  GtkAllocation place{px(bounds_.x), px(bounds_.y), std::max(px(bounds_.w), 1), std::max(px(bounds_.h), 1)};
  gtk_widget_size_allocate(widget, &place);
}

bool GtkWebView::visible() const { return gtk_widget_get_visible(GTK_WIDGET(view_)); }

void GtkWebView::raise_to_top() { host_.restack(id_, std::nullopt); }

void GtkWebView::place_below(WebView& sibling) { host_.restack(id_, sibling.id()); }

void GtkWebView::set_clip_region(std::optional<std::vector<Rect>> rects) {
  clip_ = std::move(rects);
  apply_clip();
}

void GtkWebView::apply_clip() {
  GtkWidget* widget = GTK_WIDGET(view_);
  if (clip_region_ != nullptr) cairo_region_destroy(clip_region_);
  clip_region_ = nullptr;
  if (clip_) {
    clip_region_ = cairo_region_create();
    for (const auto& r : *clip_) {
      cairo_rectangle_int_t piece{px(r.x - bounds_.x), px(r.y - bounds_.y), px(r.w), px(r.h)};
      if (piece.width > 0 && piece.height > 0) cairo_region_union_rectangle(clip_region_, &piece);
    }
  }
  gtk_widget_shape_combine_region(widget, clip_region_);
  gtk_widget_input_shape_combine_region(widget, clip_region_);
  // What was covered before must be painted again, below and above.
  gtk_widget_queue_draw(host_.layout());
}

// GTK restores the cairo state after each "draw" handler, so a clip set
// here would not reach the view's own painting: paint it here, once per
// rectangle of the region (the engine paints the bounding box of a clip).
gboolean GtkWebView::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->clip_region_ == nullptr) return FALSE;
  auto draw = GTK_WIDGET_GET_CLASS(widget)->draw;
  for (int i = 0; draw != nullptr && i < cairo_region_num_rectangles(self->clip_region_); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(self->clip_region_, i, &r);
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    draw(widget, cr);
    cairo_restore(cr);
  }
  return TRUE;
}

void GtkWebView::set_background(Rgba look) {
  look_ = look;
  apply_background();
}

void GtkWebView::apply_background() {
  const Rgba c = page_background(committed_url_, look_);
  GdkRGBA colour{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(view_, &colour);
}

void GtkWebView::on_commit_background(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->committed_url_ = self->url();
  self->apply_background();
}

void GtkWebView::focus() { gtk_widget_grab_focus(GTK_WIDGET(view_)); }
bool GtkWebView::has_focus() const { return gtk_widget_is_focus(GTK_WIDGET(view_)); }
void GtkWebView::set_zoom(double factor) { webkit_web_view_set_zoom_level(view_, factor); }
void GtkWebView::set_muted(bool muted) { webkit_web_view_set_is_muted(view_, muted); }
bool GtkWebView::playing_audio() const { return webkit_web_view_is_playing_audio(view_); }
void GtkWebView::terminate_process() { webkit_web_view_terminate_web_process(view_); }

// WebKitGTK can neither freeze one view's page nor give it its own memory
// target; callers fall back to what they do when these are unavailable.
Status GtkWebView::suspend() { return std::unexpected(PlatformError::not_supported("suspending a single view")); }
Status GtkWebView::resume() { return std::unexpected(PlatformError::not_supported("suspending a single view")); }
Status GtkWebView::set_memory_target(MemoryTarget) {
  return std::unexpected(PlatformError::not_supported("per-view memory target"));
}

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A response the UI view cannot show would become a download.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    bool allowed = self->is_ui() ? webkit_response_policy_decision_is_mime_type_supported(response)
                                 : self->vet_response(response);
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // new windows: see on_create
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool allowed = true;
  if (self->lock_) {
    allowed = self->lock_->admit_navigation(uri);  // every frame of the UI view
  } else if (const Own own = self->take_own_request(action, uri); own != Own::no) {
    allowed = own == Own::settled || self->ask_core(uri, is_post(webkit_navigation_action_get_request(action)));
    if (allowed) self->vetted_ = uri;
  } else if (!page_may_open_address(uri, self->committed_url_, webkit_navigation_action_is_redirect(action))) {
    log_warn("переход страницы на внутреннюю страницу отклонён: " + uri.substr(0, 200));
    allowed = false;
  } else {
    self->decide_page_navigation(decision, action, uri);
    return TRUE;
  }
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->vetted_.reset();
  // A view drawn only in part (where an overlapping view asked for it) while
  // its page process was still catching up takes that process's first
  // picture into its store during the draw, and the engine asks for no draw
  // of the rest: under load that rest stayed white. Drawn whole once its
  // page has committed and once it has loaded, the rest shows too.
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) gtk_widget_queue_draw(GTK_WIDGET(self->view_));
  if (!self->events_.on_load) return;
  if (event == WEBKIT_LOAD_COMMITTED) self->events_.on_load(LoadStage::started, self->url());
  if (event == WEBKIT_LOAD_FINISHED) self->events_.on_load(LoadStage::finished, self->url());
}

namespace {

// What the user is told about a failed load; nothing for a load that was
// called off (a new address, a download, a refused navigation). The engine
// calls a load off in its own network error domain; a cancelled I/O error
// is the network layer giving up on a peer that never answered (a proxy
// silent after its connection was accepted), and the engine would show
// its own English page for it.
std::optional<LoadFailure> failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::other;
  if (error->domain == WEBKIT_POLICY_ERROR) return std::nullopt;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return std::nullopt;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return LoadFailure::timed_out;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::no_such_host;
  if (error->domain == G_TLS_ERROR) return LoadFailure::certificate;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return LoadFailure::refused;
      case G_IO_ERROR_TIMED_OUT: return LoadFailure::timed_out;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return LoadFailure::unreachable;
      default: break;
    }
  }
  return LoadFailure::other;
}

}  // namespace

// The engine's own failure page is English: ours takes its place, under
// the address that failed, so Reload tries it again.
void GtkWebView::show_load_error(LoadFailure why, const std::string& url) {
  expect_own(WEBKIT_NAVIGATION_TYPE_OTHER, normalized(url));
  webkit_web_view_load_alternate_html(view_, load_error_page(why, url).c_str(), url.c_str(), nullptr);
}

gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  const std::optional<LoadFailure> why = failure_of(error);
  if (!why || uri == nullptr) return FALSE;
  static_cast<GtkWebView*>(data)->show_load_error(*why, uri);
  return TRUE;
}

gboolean GtkWebView::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  if (uri == nullptr) return FALSE;
  static_cast<GtkWebView*>(data)->show_load_error(LoadFailure::certificate, uri);
  return TRUE;
}

void GtkWebView::on_title(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  const char* title = webkit_web_view_get_title(self->view_);
  if (self->events_.on_title) self->events_.on_title(title != nullptr ? title : "");
}

// A load reports its address when it commits and ends; a move within the
// document (pushState, a fragment, Back to one) loads nothing, so the
// address and the back-forward list are followed here.
void GtkWebView::report_same_document_move() {
  if (events_.on_url_changed && !webkit_web_view_is_loading(view_)) events_.on_url_changed(url());
}

void GtkWebView::on_uri(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkWebView*>(data)->report_same_document_move();
}

void GtkWebView::on_history_changed(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
  static_cast<GtkWebView*>(data)->report_same_document_move();
}

namespace {

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The icon drawn at the tab strip's 32 by 32 as a PNG data address, "" on failure.
std::string icon_data_address(cairo_surface_t* icon) {
  constexpr int kSide = 32;
  const int w = cairo_image_surface_get_width(icon), h = cairo_image_surface_get_height(icon);
  if (w <= 0 || h <= 0) return {};
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, double(kSide) / w, double(kSide) / h);
  cairo_set_source_surface(cr, icon, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  const bool ok = cairo_surface_write_to_png_stream(small, append_png, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(small);
  if (!ok || png.empty()) return {};
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string out = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  return out;
}

}  // namespace

void GtkWebView::on_favicon(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (!self->events_.on_icon) return;
  cairo_surface_t* icon = webkit_web_view_get_favicon(self->view_);
  const bool image = icon && cairo_surface_get_type(icon) == CAIRO_SURFACE_TYPE_IMAGE;
  self->events_.on_icon(image ? icon_data_address(icon) : std::string());
}

// Pages never get a second window: the address goes to the core, which may
// open it in a tab.
GtkWidget* GtkWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->is_ui() || !self->events_.on_new_window) return nullptr;
  self->events_.on_new_window(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

void GtkWebView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  self->process_id_.reset();
  if (self->lock_) self->lock_->reopen();
  if (!self->events_.on_process_failed) return;
  ProcessFailure failure = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessFailure::out_of_memory
                           : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API  ? ProcessFailure::terminated
                                                                             : ProcessFailure::crashed;
  self->events_.on_process_failed(failure, self->url());
}

gboolean GtkWebView::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->events_.on_fullscreen) self->events_.on_fullscreen(true);
  return FALSE;
}

gboolean GtkWebView::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->events_.on_fullscreen) self->events_.on_fullscreen(false);
  return FALSE;
}

// The web-process extension reports which process renders this view and
// passes on the messages of its pages.
gboolean GtkWebView::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, bridge::kPageMessage) == 0) {
    self->deliver_message(params);
    return TRUE;
  }
  if (g_strcmp0(name, bridge::kProcessId) != 0) return FALSE;
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE_INT32))
    self->process_id_ = g_variant_get_int32(params);
  return TRUE;
}

// (s sender address, s text, b main frame, b privileged); anything else is dropped.
void GtkWebView::deliver_message(GVariant* params) {
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssbb)"))) return;
  const char* sender = nullptr;
  const char* text = nullptr;
  gboolean main_frame = FALSE, privileged = FALSE;
  g_variant_get(params, "(&s&sbb)", &sender, &text, &main_frame, &privileged);
  PageMessage message{id_, text, sender, privileged != FALSE, main_frame != FALSE};
  if (lock_ && !lock_->admit_message(message)) return;
  if (events_.on_page_message) events_.on_page_message(message);
}

void GtkWebView::on_realize(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->clip_) self->apply_clip();
  self->host_.apply_stacking();
}

}  // namespace lumra::platform::gtk
