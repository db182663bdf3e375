#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/status.hpp"

namespace lumra::platform {

// Where a script runs. `isolated` is the browser's own world: page scripts
// can neither read its variables nor reach its message handler, so its
// messages are `privileged`. Scripts that must patch page functions (fetch,
// XMLHttpRequest) have to run in `page`.
enum class ScriptWorld { page, isolated };

// Runs at the creation of every document, before the page's own scripts.
// `only_on` holds the engine's address patterns ("https://*.site.test/*");
// a document whose address none admits never gets the script. Empty: every
// document.
struct DocumentScript {
  std::string source{};
  ScriptWorld world = ScriptWorld::page;
  bool all_frames = true;
  std::vector<std::string> only_on{};
};

// `ui` is the browser's own UI page: it keeps its first document for life
// (every later navigation, new window, download and dropped file is refused)
// and accepts messages from that document only.
enum class ViewRole { tab, ui };

struct WebViewOptions {
  std::string route = "default";  // network route, see WebViewHost::add_route
  bool incognito = false;
  ViewRole role = ViewRole::tab;
  // First content: `url` when not empty, else `html` (shown with
  // `html_base_url` as its address), else "about:blank".
  std::string url{};
  std::string html{};
  std::string html_base_url = "lumra://page/";
  Rect bounds{};
  bool hidden = true;
  std::vector<DocumentScript> scripts{};
  // The look's colour, see WebView::set_background.
  Rgba background{255, 255, 255, 255};
  bool devtools = false;
};

enum class LoadStage { started, finished };

enum class ProcessFailure { crashed, out_of_memory, terminated };

// A message a page posted with `window.ipc.postMessage`.
struct PageMessage {
  std::uint64_t view_id = 0;
  std::string text{};
  // The address of the document that sent it, as the engine knows it (page
  // code cannot claim another).
  std::string sender_url{};
  // Sent from the isolated world, that is by the browser's own scripts.
  bool privileged = false;
  bool main_frame = true;
};

// Assigned at creation; every callback runs on the main thread. A view's
// callbacks never outlive the view.
struct WebViewEvents {
  // Main-frame navigations only; returning false cancels. Each is asked once,
  // before its request leaves: loads the core started (navigate, reload,
  // back, forward) and the page's own (links, scripts, redirects). Where a
  // backend cannot tell a page-started navigation's frame, it asks when the
  // main frame's response arrives: the request has left, but the page is kept.
  std::function<bool(const std::string& url)> on_navigation_starting{};
  // The same question with the request's method; when set it is asked in
  // place of on_navigation_starting (a form POST must not be re-issued as GET).
  std::function<bool(const std::string& url, bool post)> on_navigation_request{};
  std::function<void(LoadStage, const std::string& url)> on_load{};
  std::function<void(const std::string& title)> on_title{};
  // The address or the back-forward list changed while no document loads:
  // history.pushState, a #fragment, Back or Forward within one document.
  // Carries the view's address after the move.
  std::function<void(const std::string& url)> on_url_changed{};
  // The page's icon as the engine loaded it (on the view's own network
  // session, from any host), drawn 32 by 32 as a PNG data address; "" when
  // the page has none.
  std::function<void(const std::string& icon)> on_icon{};
  std::function<void(const PageMessage&)> on_page_message{};
  // The host always refuses the new window itself; this only reports the address.
  std::function<void(const std::string& url)> on_new_window{};
  // `url`: the address the view showed or was loading when its process
  // ended; the engine may fall back to the page before soon after.
  std::function<void(ProcessFailure, const std::string& url)> on_process_failed{};
  std::function<void(bool entered)> on_fullscreen{};
};

// JSON text of the script's completion value ("null" for undefined), or an error.
using ScriptResult = std::expected<std::string, std::string>;
using ScriptCallback = std::function<void(ScriptResult)>;

// The bytes of a page capture (a PNG picture, an MHTML document), or why
// none came.
using CaptureResult = std::expected<std::string, std::string>;
using CaptureCallback = std::function<void(CaptureResult)>;

// The cookies a view's route would send to an address, as (name, value)
// pairs in the engine's order, or why none could be read.
using CookiesResult = std::expected<std::vector<std::pair<std::string, std::string>>, std::string>;
using CookiesCallback = std::function<void(CookiesResult)>;

enum class MemoryTarget { normal, low };

// One web view inside the main window. Destroying the object destroys the
// view; no callback of it runs afterwards (pending script results included).
class WebView {
 public:
  virtual ~WebView() = default;

  virtual std::uint64_t id() const = 0;
  virtual std::string url() const = 0;

  virtual void navigate(const std::string& url) = 0;
  virtual void load_html(const std::string& html, const std::string& base_url) = 0;
  // Shows `html` in place of the page at the web address `url`, which is
  // not loaded: the view keeps that address, so Reload asks for it again.
  // For a page the browser itself refused to load.
  virtual void show_in_place_of(const std::string& url, const std::string& html) = 0;
  virtual void reload() = 0;
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  // Whether the engine's own back-forward list of this view has an entry
  // behind (ahead of) the current one: what Back (Forward) would reach.
  virtual bool can_go_back() const = 0;
  virtual bool can_go_forward() const = 0;
  // Downloads the address from this view's page ("save link", "save image");
  // it goes through the same handling as a download the page started.
  virtual void download(const std::string& url) = 0;
  // `done` may be empty (fire and forget); it is called on the main thread.
  virtual void run_script(const std::string& source, ScriptWorld world, ScriptCallback done = {}) = 0;
  // Replaces the scripts that run at the creation of each document: the
  // next document starts with these, the current one keeps what it ran.
  virtual void set_document_scripts(const std::vector<DocumentScript>& scripts) = 0;
  // A PNG picture of the whole document, not only its visible part, cut to
  // `limit` (CSS pixels from the top left corner) so a huge page cannot make
  // a huge file. `done` runs on the main thread, never after the view is gone.
  virtual void snapshot_png(Size limit, CaptureCallback done) = 0;
  // The page with its resources as one MHTML document; `done` as above.
  virtual void save_mhtml(CaptureCallback done) = 0;
  // The cookies of this view's route for `url`. `done` runs on the main
  // thread, never after the view is gone.
  virtual void cookies_for_url(const std::string& url, CookiesCallback done) = 0;

  virtual void set_bounds(const Rect& bounds) = 0;
  virtual Rect bounds() const = 0;
  virtual void set_visible(bool visible) = 0;
  virtual bool visible() const = 0;
  virtual void raise_to_top() = 0;
  virtual void place_below(WebView& sibling) = 0;
  // Input and drawing are limited to the union of `rects` (client-area
  // logical pixels); nullopt removes the clip.
  virtual void set_clip_region(std::optional<std::vector<Rect>> rects) = 0;
  virtual void focus() = 0;
  // The view is the one its window gives key presses to.
  virtual bool has_focus() const = 0;

  // The look's colour: drawn where the page draws nothing until a web page
  // has committed (no white flash in a dark look) and under the browser's
  // own pages; a committed web page is drawn on white, as pages expect.
  virtual void set_background(Rgba look) = 0;

  virtual void set_zoom(double factor) = 0;
  virtual void set_muted(bool muted) = 0;
  virtual bool playing_audio() const = 0;
  // The web process that renders this view, once it is known.
  virtual std::optional<int> process_id() const = 0;
  virtual void terminate_process() = 0;

  [[nodiscard]] virtual Status suspend() = 0;
  [[nodiscard]] virtual Status resume() = 0;
  [[nodiscard]] virtual Status set_memory_target(MemoryTarget target) = 0;
};

// The colour a view draws under the page it committed last (empty: none
// yet), given the look's colour. Both backends follow it.
[[nodiscard]] Rgba page_background(const std::string& committed_url, Rgba look);

}  // namespace lumra::platform
