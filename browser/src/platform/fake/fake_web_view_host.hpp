#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/document_lock.hpp"
#include "platform/event_loop.hpp"
#include "platform/web_view_host.hpp"

namespace lumra::platform::fake {

struct ScriptCall {
  std::string source;
  ScriptWorld world = ScriptWorld::page;
  friend bool operator==(const ScriptCall&, const ScriptCall&) = default;
};

// Everything the core did to one view. Kept after the view is destroyed.
struct ViewRecord {
  std::uint64_t id = 0;
  WebViewOptions options;
  WebViewEvents events;
  std::optional<DocumentLock> lock;  // UI views only
  bool alive = true;

  // Every call in order, as text: "navigate https://a", "bounds 0,92,800,600",
  // "visible 1", "raise", "below 3", "clip 0,0,800,92 10,20,30,40",
  // "clip none", "focus", "zoom 1.25", "muted 1", "script page <source>",
  // "html <base>", "reload", "back", "forward", "download <url>", "terminate", "suspend",
  // "resume", "memory low", "background 12,16,24,255", "snapshot 1280x3000",
  // "save mhtml", "document scripts <count>", "destroy".
  std::vector<std::string> calls;
  std::vector<std::string> loads;  // addresses: first content and navigate/load_html
  std::vector<ScriptCall> scripts;
  std::string url;  // the current address (loads and fired load events set it)
  std::string committed_url;  // set by fired "started" load events
  Rgba look;                  // the look's colour the core gave last
  Rgba background;            // what the engine draws under the page now
  Rect bounds;
  bool visible = false;
  std::optional<std::vector<Rect>> clip;
  double zoom = 1.0;
  bool muted = false;
  bool playing_audio = false;
  bool can_go_back = false;     // what the engine's back-forward list says
  bool can_go_forward = false;
  std::optional<int> process_id;
};

// The web-view host of the fake window. Script results arrive through the
// loop's posted tasks, never inside `run_script`, as with a real engine.
class FakeWebViewHost final : public WebViewHost {
 public:
  explicit FakeWebViewHost(EventLoop& loop);
  ~FakeWebViewHost() override;

  // --- WebViewHost
  [[nodiscard]] Status add_route(const RouteOptions& route) override;
  [[nodiscard]] std::expected<std::unique_ptr<WebView>, PlatformError> create_view(const WebViewOptions& options,
                                                                                  WebViewEvents events) override;
  void set_internal_pages(InternalPageHandler handler) override;
  void set_request_rules(const RequestRules& rules) override;
  bool clear_website_data(const std::string& route, std::uint8_t kinds) override;
  bool clear_site_data(const std::string& route, const std::string& host) override;
  bool fetch_site_data(const std::string& route, SiteDataCallback done) override;

  // --- switches
  // Website-data clears the engine refuses, by kind bit (0: site clears).
  std::uint8_t data_clear_refused = 0;
  bool site_clear_refused = false;
  // What fetch_site_data answers (through the loop); a site clear takes the
  // records of the host's domain out of it.
  std::expected<std::vector<SiteDataRecord>, std::string> site_data{};
  bool create_fails = false;
  std::string create_error = "web view could not be created";
  bool suspend_supported = false;        // the GTK backend has no per-view suspend
  bool memory_target_supported = false;  // nor a per-view memory target
  // Answers run_script: by exact source first, then `script_responder`,
  // else "null".
  std::map<std::string, ScriptResult> script_results;
  std::function<std::optional<ScriptResult>(const ViewRecord&, const ScriptCall&)> script_responder;
  // What snapshot_png and save_mhtml answer.
  CaptureResult snapshot_result = std::string("\x89PNG\r\n\x1a\n fake picture");
  CaptureResult mhtml_result = std::string("MIME-Version: 1.0\r\n\r\nfake page");
  // What cookies_for_url answers for an address (no cookie when unset).
  std::function<CookiesResult(const std::string& url)> cookie_responder;

  // --- what was recorded
  const ViewRecord& record(std::uint64_t id) const;
  ViewRecord& record(std::uint64_t id);
  std::vector<std::uint64_t> view_ids() const;  // creation order, destroyed ones too
  // Live views from bottom to top.
  const std::vector<std::uint64_t>& stacking() const { return stacking_; }
  std::optional<std::uint64_t> focused() const { return focused_; }
  std::size_t create_attempts() const { return create_attempts_; }
  const std::map<std::string, RouteOptions>& routes() const { return routes_; }
  const std::vector<RequestRules>& rules_sent() const { return rules_sent_; }
  // "clear <route> <kinds>" and "clear site <route> <host>", in order.
  const std::vector<std::string>& data_clears() const { return data_clears_; }
  // Asks the "lumra://" handler as the engine would; nullopt when none is set.
  std::optional<InternalPage> fetch_internal(const std::string& url) const;

  // --- events, as the engine would raise them
  bool fire_navigation_starting(std::uint64_t id, const std::string& url, bool post = false);  // false: cancelled
  void fire_load(std::uint64_t id, LoadStage stage, const std::string& url);
  void fire_title(std::uint64_t id, const std::string& title);
  // A move within the shown document (pushState, a fragment, Back).
  void fire_url_changed(std::uint64_t id, const std::string& url);
  void fire_icon(std::uint64_t id, const std::string& icon);
  // Returns whether the message was delivered (a UI view drops foreign senders).
  bool fire_page_message(std::uint64_t id, const std::string& text, const std::string& sender_url,
                         bool privileged = false, bool main_frame = true);
  void fire_new_window(std::uint64_t id, const std::string& url);
  void fire_process_failed(std::uint64_t id, ProcessFailure failure);
  void fire_fullscreen(std::uint64_t id, bool entered);

 private:
  class View;
  friend class View;

  ScriptResult answer(const ViewRecord& record, const ScriptCall& call) const;
  std::vector<std::string> data_clears_;
  void restack(std::uint64_t id, std::optional<std::uint64_t> below);
  void forget(std::uint64_t id);

  EventLoop& loop_;
  std::map<std::uint64_t, std::unique_ptr<ViewRecord>> records_;
  std::vector<std::uint64_t> stacking_;
  std::optional<std::uint64_t> focused_;
  std::map<std::string, RouteOptions> routes_;
  std::vector<RequestRules> rules_sent_;
  InternalPageHandler internal_pages_;
  std::uint64_t next_id_ = 1;
  std::size_t create_attempts_ = 0;
  // Cleared on destruction so results still queued in the loop are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumra::platform::fake
