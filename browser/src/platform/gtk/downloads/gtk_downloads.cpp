#include "platform/gtk/downloads/gtk_downloads.hpp"

#include <glib/gstdio.h>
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
    cancel_asked_ = true;
    webkit_download_cancel(download);
    g_object_unref(download);
    return {};
  }
  [[nodiscard]] bool cancel_asked() const { return cancel_asked_; }
  [[nodiscard]] bool running() const { return state_ == EngineState::in_progress; }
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
  bool cancel_asked_ = false;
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

// The file the engine writes under the download's own name, or "".
std::string destination_file(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

// Removes what the engine left under the download's name. A cancel that
// reaches the network process after the engine has written the whole file
// (its end and the cancel crossed) is reported as the cancel the user
// asked for (or as the end), and the file stays: a cancelled download
// leaves none, as when the cancel came in time.
void remove_destination(WebKitDownload* download) {
  const std::string path = destination_file(download);
  if (!path.empty()) (void)g_remove(path.c_str());
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  const bool by_user = error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                       error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
  if (by_user) remove_destination(download);
  std::optional<DownloadFailure> failure;
  if (!by_user) failure = DownloadFailure{failure_kind(error), error && error->message ? error->message : ""};
  if (t->control->end(EngineState::interrupted, by_user ? InterruptReason::user_canceled : InterruptReason::other,
                      std::move(failure)) &&
      t->watch)
    t->watch->on_state_changed();
}

// Fewer bytes than the response announced: the server closed the
// connection early, and the engine takes that for the end. A body the
// engine decoded has another length than announced, so only a plain one
// is measured.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  const guint64 announced = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (announced == 0 || (coding && g_ascii_strcasecmp(coding, "identity") != 0)) return false;
  return webkit_download_get_received_data_length(download) < announced;
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (!t->control->running()) return;  // a failed download reports its end too
  bool ended = false;
  if (t->control->cancel_asked()) {
    remove_destination(download);
    ended = t->control->end(EngineState::interrupted, InterruptReason::user_canceled);
  } else if (cut_short(download)) {
    // A broken file under the download's name would pass for the download.
    remove_destination(download);
    ended = t->control->end(EngineState::interrupted, InterruptReason::other,
                            DownloadFailure{DownloadFailureKind::network, "ответ оборвался раньше объявленной длины"});
  } else {
    ended = t->control->end(EngineState::completed, InterruptReason::none);
  }
  if (ended && t->watch) t->watch->on_state_changed();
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
