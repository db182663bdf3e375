#pragma once

// Shared inside platform/gtk only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge_names.hpp"
#include "platform/document_lock.hpp"
#include "platform/gtk/downloads/gtk_downloads.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/load_error_page.hpp"
#include "platform/web_view_host.hpp"
#include "platform/window.hpp"

namespace lumra::platform::gtk {

// Set on the UI page's widget: the window leaves that view's keys to it.
inline constexpr const char* kUiViewMark = "lumra-ui-view";

// The browser's own script world. Its `window.ipc.postMessage`, like the
// page world's, is a native function of the web-process extension, which
// sends each message with its true sender (see web_extension/page_bridge).
using bridge::kIsolatedWorld;

class GtkViewHost;

// One WebKitWebView inside the window's layout container.
class GtkWebView final : public WebView {
 public:
  GtkWebView(GtkViewHost& host, std::uint64_t id, WebKitWebView* view, const WebViewOptions& options,
             WebViewEvents events);
  ~GtkWebView() override;

  std::uint64_t id() const override { return id_; }
  std::string url() const override;
  void navigate(const std::string& url) override;
  void load_html(const std::string& html, const std::string& base_url) override;
  void show_in_place_of(const std::string& url, const std::string& html) override;
  void reload() override;
  void go_back() override;
  void go_forward() override;
  bool can_go_back() const override;
  bool can_go_forward() const override;
  bool has_focus() const override;
  void download(const std::string& url) override;
  void run_script(const std::string& source, ScriptWorld world, ScriptCallback done) override;
  void set_document_scripts(const std::vector<DocumentScript>& scripts) override;
  void snapshot_png(Size limit, CaptureCallback done) override;
  void save_mhtml(CaptureCallback done) override;
  void cookies_for_url(const std::string& url, CookiesCallback done) override;
  void set_bounds(const Rect& bounds) override;
  Rect bounds() const override { return bounds_; }
  void set_visible(bool visible) override;
  bool visible() const override;
  void raise_to_top() override;
  void place_below(WebView& sibling) override;
  void set_clip_region(std::optional<std::vector<Rect>> rects) override;
  void focus() override;
  void set_background(Rgba look) override;
  void set_zoom(double factor) override;
  void set_muted(bool muted) override;
  bool playing_audio() const override;
  std::optional<int> process_id() const override { return process_id_; }
  void terminate_process() override;
  Status suspend() override;
  Status resume() override;
  Status set_memory_target(MemoryTarget target) override;

  WebKitWebView* widget() const { return view_; }
  bool is_ui() const { return lock_.has_value(); }
  // The document this view was given for an internal address, if it still
  // keeps it: how Back, Forward and Reload find it again.
  const std::string* document_for(const std::string& uri) const;

 private:
  void connect_signals();
  void apply_clip();
  void take_place_now();
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static gboolean on_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  void show_load_error(LoadFailure why, const std::string& url);
  static void on_commit_background(WebKitWebView*, WebKitLoadEvent, gpointer);
  void apply_background();
  static void on_title(GObject*, GParamSpec*, gpointer);
  static void on_uri(GObject*, GParamSpec*, gpointer);
  static void on_history_changed(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer);
  void report_same_document_move();
  static void on_favicon(GObject*, GParamSpec*, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer);
  static void on_realize(GtkWidget*, gpointer);
  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer);
  void deliver_message(GVariant* params);
  bool ask_core(const std::string& url, bool post = false);
  // Whether a navigation is one this view started (taken off the list), and
  // whether it is still to be asked about.
  enum class Own { no, to_ask, settled };
  Own take_own_request(WebKitNavigationAction* action, const std::string& uri);
  bool vet_response(WebKitResponsePolicyDecision* decision);
  struct PendingNavigation;
  void decide_page_navigation(WebKitPolicyDecision* decision, WebKitNavigationAction* action, const std::string& uri);
  static void frame_probed(GObject* source, GAsyncResult* result, gpointer data);
  void settle(WebKitPolicyDecision* decision, const std::string& uri, bool post, bool main_frame);

  GtkViewHost& host_;
  std::uint64_t id_;
  WebKitWebView* view_;  // owned by the layout container while alive
  WebViewEvents events_;
  std::optional<DocumentLock> lock_;
  Rect bounds_;
  std::optional<std::vector<Rect>> clip_;
  // The clip in the view's own coordinates: the window's shape and input
  // shape (so clicks outside reach the views below) and the painting in
  // "draw".
  cairo_region_t* clip_region_ = nullptr;
  std::optional<int> process_id_;
  GCancellable* cancellable_;
  Rgba look_;
  std::string committed_url_;

  // WebKitGTK asks about navigations of every frame without saying which
  // frame. Loads this object started are the main frame's; a page-started
  // one is asked about once its frame is known, or, when that cannot be
  // told, at its main-frame response, before it replaces the page
  // (subframes never). `vetted_` keeps the response from asking twice.
  // Loads started here wait for their question in order: a second one may
  // be started before the engine asked about the first (a results page
  // right behind its loading page), and each is asked about once. One the
  // engine dropped unasked goes with age or with the oldest, so a page
  // cannot borrow it later.
  struct OwnRequest {
    WebKitNavigationType type;
    std::string url;  // normalised; empty for reload and history moves
    gint64 started;   // g_get_monotonic_time()
    bool settled;     // a page of ours shown in place of `url`: not asked again
  };
  void expect_own(WebKitNavigationType type, std::string url, bool settled = false);
  std::deque<OwnRequest> own_requests_;
  std::optional<std::string> vetted_;

  // Documents given for internal addresses (normalised address, HTML),
  // oldest first; the newest kDocumentsKept stay.
  std::vector<std::pair<std::string, std::string>> documents_;
};

// The views of one window: routes (one WebKitWebContext each for the pages,
// a second one for the UI view on the same data), the internal
// scheme and the request rules for the web-process extension.
class GtkViewHost final : public WebViewHost {
 public:
  explicit GtkViewHost(GtkWidget* layout);
  ~GtkViewHost() override;

  Status add_route(const RouteOptions& route) override;
  std::expected<std::unique_ptr<WebView>, PlatformError> create_view(const WebViewOptions& options,
                                                                    WebViewEvents events) override;
  void set_internal_pages(InternalPageHandler handler) override;
  void set_request_rules(const RequestRules& rules) override;
  bool clear_website_data(const std::string& route, std::uint8_t kinds) override;
  bool clear_site_data(const std::string& route, const std::string& host) override;
  bool fetch_site_data(const std::string& route, SiteDataCallback done) override;

  GtkWidget* layout() const { return layout_; }
  GtkWebView* find(std::uint64_t id) const;
  void forget(std::uint64_t id);
  // Views keep a stacking order (bottom to top) even while hidden or not yet
  // realised; it is applied to their windows whenever one appears.
  void restack(std::uint64_t id, std::optional<std::uint64_t> below);
  void apply_stacking();
  void set_download_targets(DownloadTargets targets) { download_targets_ = std::move(targets); }

 private:
  // The UI page's process holds about 30 MB of its own; once it grows past
  // a third of this limit it frees caches and collects garbage at the next
  // check, past half it gives back all it can. It is never killed for it.
  static constexpr guint kUiMemoryLimitMb = 96;
  static constexpr double kUiMemoryPollSeconds = 10.0;

  void configure_context(WebKitWebContext* context);
  WebKitWebContext* ui_context(const std::string& route, WebKitWebContext* pages);
  static void on_initialize_extensions(WebKitWebContext*, gpointer);
  static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer);
  GVariant* rules_variant() const;

  GtkWidget* layout_;
  std::map<std::string, WebKitWebContext*> routes_;
  std::map<std::string, WebKitWebContext*> ui_contexts_;  // by route, made with the first UI view
  std::map<std::uint64_t, GtkWebView*> views_;
  std::vector<std::uint64_t> stacking_;
  InternalPageHandler internal_pages_;
  RequestRules rules_;
  DownloadTargets download_targets_;
  std::uint64_t next_id_ = 1;
};

// Whether the machine has a graphics device the engine can draw with: a
// DRM render or card node under `dev_root`/dri, or the control node of the
// driver that brings its own. Without one, GL is a software rasteriser.
[[nodiscard]] bool graphics_device_present(const std::filesystem::path& dev_root);

}  // namespace lumra::platform::gtk
