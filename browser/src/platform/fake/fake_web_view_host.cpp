/*
 * Imitates a browser engine for tests: a view writes what is asked of it into its ViewRecord, and
 * the fire_ methods play the engine's side by updating that record and calling the view's event
 * handlers. The host owns the records and a View only refers to one, so the record can still be
 * read after the view is gone. Script, capture, cookie and site-data answers are chosen at the
 * call but delivered as tasks posted to the loop, which first check a flag shared with the host.
 * The stacking list and the focused id cover live views only.
 */
#include "platform/fake/fake_web_view_host.hpp"

#include <algorithm>
#include <utility>
#include <sstream>
#include <stdexcept>

namespace lumra::platform::fake {
namespace {

std::string text_of(const Rect& r) {
  // A stream drops trailing zeros, so {0, 92, 800, 600} gives "0,92,800,600"; std::to_string would
  // write "0.000000" for the first number.
  std::ostringstream out;
  out << r.x << ',' << r.y << ',' << r.w << ',' << r.h;
  return out.str();
}

std::string world_name(ScriptWorld world) { return world == ScriptWorld::page ? "page" : "isolated"; }

}  // namespace

// Holds plain references to the host and the record, and its destructor writes to both, so views
// have to be destroyed before the host.
class FakeWebViewHost::View final : public WebView {
 public:
  View(FakeWebViewHost& host, ViewRecord& record) : host_(host), record_(record) {}
  ~View() override {
    log("destroy");
    // From here on the fire_ methods do nothing for this id, and capture and cookie answers still
    // in the queue are dropped.
    record_.alive = false;
    host_.forget(record_.id);
  }

  std::uint64_t id() const override { return record_.id; }
  std::string url() const override { return record_.url; }

  void navigate(const std::string& url) override {
    log("navigate " + url);
    record_.loads.push_back(url);
    record_.url = url;
  }
  void load_html(const std::string& html, const std::string& base_url) override {
    log("html " + base_url);
    // Only the base address is recorded; the markup itself is not kept.
    record_.loads.push_back(base_url);
    record_.url = base_url;
    (void)html;
  }
  void show_in_place_of(const std::string& url, const std::string& html) override {
    log("in place of " + url);
    record_.loads.push_back(url);
    record_.url = url;
    (void)html;
  }
  // Reload, back and forward are only logged. The address and the can_go_ flags stay as they are
  // until a test fires an event or edits the record.
  void reload() override { log("reload"); }
  void go_back() override { log("back"); }
  void go_forward() override { log("forward"); }
  bool can_go_back() const override { return record_.can_go_back; }
  bool can_go_forward() const override { return record_.can_go_forward; }
  void download(const std::string& url) override { log("download " + url); }

  void run_script(const std::string& source, ScriptWorld world, ScriptCallback done) override {
    ScriptCall call{source, world};
    log("script " + world_name(world) + " " + source);
    record_.scripts.push_back(call);
    // Without a callback the call is still recorded, but neither script_results nor
    // script_responder is asked.
    if (!done) return;
    ScriptResult result = host_.answer(record_, call);
    // The task holds its own reference to the flag, so it can still read it after the host has
    // been destroyed.
    bool posted = host_.loop_.proxy().post(
        [alive = host_.alive_, done = std::move(done), result = std::move(result)] {
          if (*alive) done(result);
        });
    (void)posted;  // a loop that has ended drops the result, like a destroyed engine
  }

  void snapshot_png(Size limit, CaptureCallback done) override {
    std::ostringstream call;
    call << "snapshot " << limit.w << 'x' << limit.h;
    log(call.str());
    answer_capture(host_.snapshot_result, std::move(done));
  }
  void save_mhtml(CaptureCallback done) override {
    log("save mhtml");
    answer_capture(host_.mhtml_result, std::move(done));
  }
  void cookies_for_url(const std::string& url, CookiesCallback done) override {
    log("cookies " + url);
    CookiesResult result = host_.cookie_responder ? host_.cookie_responder(url) : CookiesResult{};
    bool posted = host_.loop_.proxy().post([alive = host_.alive_, record = &record_, done = std::move(done), result] {
      // The order of the two tests matters: the record belongs to the host, so its pointer may be
      // followed only once *alive has shown that the host still exists.
      if (*alive && record->alive) done(result);
    });
    (void)posted;
  }

  void set_bounds(const Rect& bounds) override {
    log("bounds " + text_of(bounds));
    record_.bounds = bounds;
  }
  Rect bounds() const override { return record_.bounds; }
  void set_visible(bool visible) override {
    log(std::string("visible ") + (visible ? "1" : "0"));
    record_.visible = visible;
    // As a toolkit does: a hidden view keeps no keyboard.
    if (!visible && host_.focused_ == record_.id) host_.focused_.reset();
  }
  bool visible() const override { return record_.visible; }
  void raise_to_top() override {
    log("raise");
    host_.restack(record_.id, std::nullopt);
  }
  void place_below(WebView& sibling) override {
    log("below " + std::to_string(sibling.id()));
    host_.restack(record_.id, sibling.id());
  }
  void set_clip_region(std::optional<std::vector<Rect>> rects) override {
    std::string line = "clip";
    // No value logs "clip none" and an empty list logs a bare "clip", so the two can be told apart
    // in the calls.
    if (!rects) line += " none";
    for (const auto& r : rects.value_or(std::vector<Rect>{})) line += " " + text_of(r);
    log(line);
    record_.clip = std::move(rects);
  }
  void focus() override {
    log("focus");
    host_.focused_ = record_.id;
  }
  bool has_focus() const override { return host_.focused_ == record_.id; }
  void set_zoom(double factor) override {
    std::ostringstream out;
    out << "zoom " << factor;
    log(out.str());
    record_.zoom = factor;
  }
  void set_background(Rgba look) override {
    log("background " + std::to_string(look.r) + ',' + std::to_string(look.g) + ',' + std::to_string(look.b) + ',' +
        std::to_string(look.a));
    record_.look = look;
    // Judged by the committed address, not the current one: after navigate the old document still
    // decides the colour, until a started load is fired.
    record_.background = page_background(record_.committed_url, look);
  }
  void set_document_scripts(const std::vector<DocumentScript>& scripts) override {
    log("document scripts " + std::to_string(scripts.size()));
    record_.options.scripts = scripts;
  }
  void set_muted(bool muted) override {
    log(std::string("muted ") + (muted ? "1" : "0"));
    record_.muted = muted;
  }
  bool playing_audio() const override { return record_.playing_audio; }
  std::optional<int> process_id() const override { return record_.process_id; }
  void terminate_process() override { log("terminate"); }

  Status suspend() override {
    log("suspend");
    // A refused call is in the log all the same, so a test can see that it was tried.
    if (!host_.suspend_supported) return std::unexpected(PlatformError::not_supported("suspend"));
    return {};
  }
  Status resume() override {
    log("resume");
    if (!host_.suspend_supported) return std::unexpected(PlatformError::not_supported("resume"));
    return {};
  }
  Status set_memory_target(MemoryTarget target) override {
    log(std::string("memory ") + (target == MemoryTarget::low ? "low" : "normal"));
    if (!host_.memory_target_supported) return std::unexpected(PlatformError::not_supported("memory target"));
    return {};
  }

 private:
  // Like a script result: through the loop, and never once the view is gone.
  void answer_capture(const CaptureResult& result, CaptureCallback done) {
    if (!done) return;
    // The result parameter refers to a member of the host, so the task takes a copy; changing the
    // member later does not alter an answer already queued.
    bool posted = host_.loop_.proxy().post([alive = host_.alive_, record = &record_, done = std::move(done), result] {
      if (*alive && record->alive) done(result);
    });
    (void)posted;
  }

  void log(std::string line) { record_.calls.push_back(std::move(line)); }

  FakeWebViewHost& host_;
  ViewRecord& record_;
};

FakeWebViewHost::FakeWebViewHost(EventLoop& loop) : loop_(loop) {}

FakeWebViewHost::~FakeWebViewHost() { *alive_ = false; }

Status FakeWebViewHost::add_route(const RouteOptions& route) {
  if (route.name.empty()) return std::unexpected(PlatformError::failure("route without a name"));
  // emplace does not overwrite, so after a duplicate name the first route's options remain in
  // force.
  if (!routes_.emplace(route.name, route).second)
    return std::unexpected(PlatformError::failure("route already exists: " + route.name));
  return {};
}

std::expected<std::unique_ptr<WebView>, PlatformError> FakeWebViewHost::create_view(const WebViewOptions& options,
                                                                                    WebViewEvents events) {
  // Counted before the checks, so failed attempts are included.
  ++create_attempts_;
  if (create_fails) return std::unexpected(PlatformError::failure(create_error));
  if (!routes_.contains(options.route))
    return std::unexpected(PlatformError::failure("unknown route: " + options.route));

  auto record = std::make_unique<ViewRecord>();
  // Ids are taken only after the checks pass and are never reused. They rise from 1, which makes
  // the id order of the map the creation order that view_ids returns.
  record->id = next_id_++;
  record->options = options;
  record->events = std::move(events);
  record->bounds = options.bounds;
  record->visible = !options.hidden;
  record->look = record->background = options.background;
  FirstContent first = first_content(options);
  // For html content the address is its base address, so url and the first entry of loads never
  // hold markup.
  record->url = first.kind == FirstContent::Kind::url ? first.text : first.base_url;
  record->loads.push_back(record->url);
  // Other code here takes the presence of a lock as the mark of a UI view.
  if (options.role == ViewRole::ui) record->lock.emplace(record->url);

  // The record lives on the heap, so this reference stays valid when the pointer moves into the
  // map and when the map grows.
  ViewRecord& ref = *record;
  records_.emplace(ref.id, std::move(record));
  stacking_.push_back(ref.id);  // a new child window starts on top
  return std::make_unique<View>(*this, ref);
}

void FakeWebViewHost::set_internal_pages(InternalPageHandler handler) { internal_pages_ = std::move(handler); }

void FakeWebViewHost::set_request_rules(const RequestRules& rules) { rules_sent_.push_back(rules); }

bool FakeWebViewHost::clear_website_data(const std::string& route, std::uint8_t kinds) {
  // One refused bit refuses the whole call, and nothing is logged. With data_clear_refused 4,
  // kinds 6 fails because 6 & 4 is 4, while kinds 3 passes.
  if (!routes_.contains(route) || (kinds & data_clear_refused) != 0) return false;
  data_clears_.push_back("clear " + route + " " + std::to_string(kinds));
  return true;
}

bool FakeWebViewHost::clear_site_data(const std::string& route, const std::string& host) {
  if (!routes_.contains(route) || site_clear_refused) return false;
  data_clears_.push_back("clear site " + route + " " + host);
  // When site_data holds an error there is nothing to erase, and the clear still succeeds.
  if (site_data) {
    std::erase_if(*site_data, [&](const SiteDataRecord& r) {
      return host == r.domain || (host.size() > r.domain.size() && host.ends_with("." + r.domain));
    });
  }
  return true;
}

bool FakeWebViewHost::fetch_site_data(const std::string& route, SiteDataCallback done) {
  if (!routes_.contains(route)) return false;
  // The answer is copied now, so a site clear made before the loop runs does not show in it.
  bool posted = loop_.proxy().post([alive = alive_, answer = site_data, done = std::move(done)] {
    if (*alive && done) done(answer);
  });
  (void)posted;
  return true;
}

const ViewRecord& FakeWebViewHost::record(std::uint64_t id) const {
  auto it = records_.find(id);
  // An unknown id throws, so a fire_ call with a wrong id cannot pass unnoticed.
  if (it == records_.end()) throw std::out_of_range("no fake web view " + std::to_string(id));
  return *it->second;
}

ViewRecord& FakeWebViewHost::record(std::uint64_t id) {
  // The cast is sound because the records are held as non-const objects.
  return const_cast<ViewRecord&>(std::as_const(*this).record(id));
}

std::vector<std::uint64_t> FakeWebViewHost::view_ids() const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, record] : records_) ids.push_back(id);
  return ids;
}

std::optional<InternalPage> FakeWebViewHost::fetch_internal(const std::string& url) const {
  if (!internal_pages_) return std::nullopt;
  return internal_pages_(url);
}

ScriptResult FakeWebViewHost::answer(const ViewRecord& record, const ScriptCall& call) const {
  // The lookup uses the source alone, so the same script gets the same answer in both worlds. A
  // responder that returns nullopt falls through to "null".
  if (auto it = script_results.find(call.source); it != script_results.end()) return it->second;
  if (script_responder) {
    if (auto result = script_responder(record, call)) return *result;
  }
  return std::string("null");
}

void FakeWebViewHost::restack(std::uint64_t id, std::optional<std::uint64_t> below) {
  // Without this return the id would be erased, then not found as its own sibling, and the view
  // would end up on top.
  if (below && *below == id) return;
  std::erase(stacking_, id);
  // Searched after the erase, which invalidates iterators. With stacking 1, 2, 3, placing 3 below
  // 1 leaves 1, 2 and then inserts before 1, giving 3, 1, 2. A sibling that is not in the list
  // puts the view on top.
  auto at = below ? std::find(stacking_.begin(), stacking_.end(), *below) : stacking_.end();
  stacking_.insert(at, id);
}

void FakeWebViewHost::forget(std::uint64_t id) {
  std::erase(stacking_, id);
  if (focused_ == id) focused_.reset();
}

bool FakeWebViewHost::fire_navigation_starting(std::uint64_t id, const std::string& url, bool post) {
  ViewRecord& r = record(id);
  if (!r.alive) return false;
  // The lock decides first, so the handlers never hear of an address it turns down.
  if (r.lock && !r.lock->admit_navigation(url)) return false;
  // When this handler is set its answer is final and on_navigation_starting is not called. With
  // neither handler set the navigation is allowed.
  if (r.events.on_navigation_request) return r.events.on_navigation_request(url, post);
  if (r.events.on_navigation_starting && !r.events.on_navigation_starting(url)) return false;
  return true;
}

void FakeWebViewHost::fire_load(std::uint64_t id, LoadStage stage, const std::string& url) {
  ViewRecord& r = record(id);
  if (!r.alive) return;
  // Every stage sets the address, but only the started stage commits it and repaints the
  // background. All of this comes before the handler runs, so a handler that looks at the record
  // sees the new state.
  r.url = url;
  if (stage == LoadStage::started) {
    r.committed_url = url;
    r.background = page_background(url, r.look);
  }
  if (r.events.on_load) r.events.on_load(stage, url);
}

void FakeWebViewHost::fire_url_changed(std::uint64_t id, const std::string& url) {
  ViewRecord& r = record(id);
  if (!r.alive) return;
  // The document stays the same, so committed_url and the background are left alone.
  r.url = url;
  if (r.events.on_url_changed) r.events.on_url_changed(url);
}

void FakeWebViewHost::fire_title(std::uint64_t id, const std::string& title) {
  ViewRecord& r = record(id);
  if (r.alive && r.events.on_title) r.events.on_title(title);
}

void FakeWebViewHost::fire_icon(std::uint64_t id, const std::string& icon) {
  ViewRecord& r = record(id);
  if (r.alive && r.events.on_icon) r.events.on_icon(icon);
}

bool FakeWebViewHost::fire_page_message(std::uint64_t id, const std::string& text, const std::string& sender_url,
                                        bool privileged, bool main_frame) {
  ViewRecord& r = record(id);
  if (!r.alive) return false;
  PageMessage message{id, text, sender_url, privileged, main_frame};
  if (r.lock && !r.lock->admit_message(message)) return false;
  if (r.events.on_page_message) r.events.on_page_message(message);
  // True means that the lock let the message through, even if no handler was set to receive it.
  return true;
}

void FakeWebViewHost::fire_new_window(std::uint64_t id, const std::string& url) {
  ViewRecord& r = record(id);
  // The UI view never opens anything.
  if (r.alive && !r.lock && r.events.on_new_window) r.events.on_new_window(url);
}

void FakeWebViewHost::fire_process_failed(std::uint64_t id, ProcessFailure failure) {
  ViewRecord& r = record(id);
  if (!r.alive) return;
  // Done before the handler is called, so a load fired from inside the handler already meets the
  // reopened lock.
  if (r.lock) r.lock->reopen();
  if (r.events.on_process_failed) r.events.on_process_failed(failure, r.url);
}

void FakeWebViewHost::fire_fullscreen(std::uint64_t id, bool entered) {
  ViewRecord& r = record(id);
  if (r.alive && r.events.on_fullscreen) r.events.on_fullscreen(entered);
}

}  // namespace lumra::platform::fake
