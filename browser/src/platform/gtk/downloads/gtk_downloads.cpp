#include "platform/gtk/downloads/gtk_downloads.hpp"

#include <webkit2/webkit2.h>

#include "platform/download_failure.hpp"


namespace lumra::platform::gtk_downloads {
namespace {

using EngineSnapshot = DownloadSnapshot;
using EngineState = DownloadState;
using InterruptReason = DownloadStopReason;

// The core's handle on one WebKitDownload. It holds the download weakly:
// the engine keeps it while it runs, and the live-download table may keep
// this object longer.
class GtkDownloadControl final : public DownloadControl, public DownloadDetails {
 public:
  explicit GtkDownloadControl(WebKitDownload* download) { g_weak_ref_init(&download_, download); }
  ~GtkDownloadControl() override { g_weak_ref_clear(&download_); }
  GtkDownloadControl(const GtkDownloadControl&) = delete;
  GtkDownloadControl& operator=(const GtkDownloadControl&) = delete;

  Status cancel() override {
    if (state_ != EngineState::in_progress) return std::unexpected(PlatformError::failure("download has ended"));
    auto* download = static_cast<WebKitDownload*>(g_weak_ref_get(&download_));
    if (!download) return std::unexpected(PlatformError::failure("download is gone"));
    webkit_download_cancel(download);
    g_object_unref(download);
    return {};
  }
  Status pause() override { return std::unexpected(PlatformError::not_supported("pausing a download")); }
  // The engine writes "<name>.wkdownload" and renames it when done.
  std::size_t working_name_extra() const override { return std::string_view(".wkdownload").size(); }
  std::optional<DownloadFailure> failure() const override { return failure_; }
  Status resume() override { return std::unexpected(PlatformError::not_supported("resuming a download")); }
  bool can_pause() const override { return false; }

  EngineSnapshot snapshot() const override {
    EngineSnapshot s{state_, reason_, bytes_, total_};
    auto* download = static_cast<WebKitDownload*>(g_weak_ref_get(const_cast<GWeakRef*>(&download_)));
    if (!download) return s;
    s.bytes = static_cast<std::int64_t>(webkit_download_get_received_data_length(download));
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
      const guint64 length = webkit_uri_response_get_content_length(response);
      if (length > 0) s.total = static_cast<std::int64_t>(length);
    }
    g_object_unref(download);
    return s;
  }

  // The engine's end, once: a failed download also reports "finished".
  bool end(EngineState state, InterruptReason reason, std::optional<DownloadFailure> failure = std::nullopt) {
    if (state_ != EngineState::in_progress) return false;
    failure_ = std::move(failure);
    const EngineSnapshot last = snapshot();
    bytes_ = last.bytes;
    total_ = last.total;
    state_ = state;
    reason_ = reason;
    return true;
  }

 private:
  GWeakRef download_;
  EngineState state_ = EngineState::in_progress;
  InterruptReason reason_ = InterruptReason::none;
  std::int64_t bytes_ = 0;
  std::int64_t total_ = -1;
  std::optional<DownloadFailure> failure_;
};

// Lives as long as the WebKitDownload (its object data).
struct Tracked {
  DownloadHandler handler;
  std::shared_ptr<GtkDownloadControl> control;
  std::shared_ptr<DownloadObserver> watch;
};

constexpr const char* kDataKey = "lumra-download";

std::string request_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  DownloadDecision decision = t->handler(request_url(download), suggested ? suggested : "", t->control);
  if (!decision.path) return TRUE;  // refused: already cancelled
  t->watch = std::move(decision.observer);
  gchar* uri = g_filename_to_uri(decision.path->c_str(), nullptr, nullptr);
  if (uri) {
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    (void)t->control->cancel();
  }
  return TRUE;
}

void on_received_data(WebKitDownload*, guint64, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (t->watch) t->watch->on_bytes_changed();
}

DownloadFailureKind failure_kind(const GError* error) {
  if (!error || error->domain != WEBKIT_DOWNLOAD_ERROR) return DownloadFailureKind::other;
  if (error->code == WEBKIT_DOWNLOAD_ERROR_NETWORK) return DownloadFailureKind::network;
  if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) return DownloadFailureKind::file;
  return DownloadFailureKind::other;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  const bool by_user = error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                       error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
  std::optional<DownloadFailure> failure;
  if (!by_user) failure = DownloadFailure{failure_kind(error), error && error->message ? error->message : ""};
  if (t->control->end(EngineState::interrupted, by_user ? InterruptReason::user_canceled : InterruptReason::other,
                      std::move(failure)) &&
      t->watch)
    t->watch->on_state_changed();
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (t->control->end(EngineState::completed, InterruptReason::none) && t->watch) t->watch->on_state_changed();
}

}  // namespace

void take_over(WebKitDownload* download, DownloadHandler handler) {
  auto* t = new Tracked{std::move(handler), std::make_shared<GtkDownloadControl>(download), nullptr};
  g_object_set_data_full(G_OBJECT(download), kDataKey, t, [](gpointer p) { delete static_cast<Tracked*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), t);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), t);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), t);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), t);
}

void download_uri(WebKitWebView* view, const std::string& url) {
  // The engine keeps the download while it runs; the returned reference is ours.
  WebKitDownload* download = webkit_web_view_download_uri(view, url.c_str());
  if (download) g_object_unref(download);
}

}  // namespace lumra::platform::gtk_downloads
