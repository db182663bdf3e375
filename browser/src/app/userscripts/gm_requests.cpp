/*
 * Turns an admitted script's xhr or download message into a job on a detached thread. The main
 * thread works in a fixed order: route, admission against the limits, download target, abort flag,
 * cookies, start. From admission on the request holds a slot, and PendingStart gives that slot and
 * the abort entry back if the start never comes. A worker that needs a redirect's cookies posts
 * GmCookies and blocks on a GmCookieWait, which the main thread answers. Worker events travel
 * through the event proxy, while early refusals go straight to the page.
 */
#include "app/userscripts/gm_requests.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/download_ui/download_ui.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/state/shared_helpers.hpp"
#include "base/json_value.hpp"
#include "userscripts/gm_request.hpp"
#include "userscripts/url_match.hpp"
#include "vpn/web_view_route.hpp"

namespace lumra::app::scripts {

namespace {

using userscripts::GmKind;
using namespace std::chrono_literals;

// How long a worker waits for the main thread's cookie answer.
constexpr auto kCookieWait = 10s;
// How often a waiting worker looks whether its page aborted.
constexpr auto kAbortCheck = 100ms;

// Answers through gm_dispatch directly, as the caller is already on the main thread. The event has
// the same four members as the one PendingStart::run posts when its thread cannot start.
void refuse(App& app, userscripts::GmView view, GmKind kind, const std::string& req_id, std::string_view text) {
  gm_dispatch(app, view,
              json::dump(nlohmann::json{{"type", kind == GmKind::download ? "download" : "xhr"},
                                        {"reqId", req_id},
                                        {"event", "error"},
                                        {"error", std::string(text)}}));
}

// The route the tabs take now: scripts' requests go the same way, never
// around a private route. An error when that route cannot be reached.
std::expected<std::optional<std::string>, std::string_view> current_route(const App& app) {
  base::OwnRequestRoute route = vpn::own_request_route(app.net.vpn);
  // A closed route and a missing proxy are different answers: the first is an error that ends the
  // request, the second passes on as an empty optional inside a success.
  if (route.closed) return std::unexpected(userscripts::gm_text::no_route);
  return std::move(route.proxy);
}

// The file a download goes to, or the refusal text.
std::expected<std::filesystem::path, std::string_view> download_target(App& app, const userscripts::GmRequest& r,
                                                                       const nlohmann::json& m) {
  auto name_it = m.find("name");
  const std::string given = name_it != m.end() && name_it->is_string() ? name_it->get<std::string>() : "";
  const std::string name = userscripts::gm_download_name(given, r.url);
  auto save_as = m.find("saveAs");
  // Only a boolean true opens the dialog; 1 or the text "true" goes to the downloads folder like a
  // missing member.
  if (save_as != m.end() && save_as->is_boolean() && save_as->get<bool>()) {
    std::optional<std::filesystem::path> chosen;
    // Without a dialog service `chosen` stays empty, so the download ends as cancelled, just as
    // when the user closes the dialog. It does not fall back to the downloads folder.
    if (app.system.dialogs)
      chosen = app.system.dialogs->save_file({.title = "Сохранить файл скрипта", .default_name = name});
    if (!chosen) return std::unexpected(userscripts::gm_text::save_cancelled);
    return *chosen;
  }
  const auto folder = download_ui::downloads_folder(app);
  std::error_code ec;
  // The error_code overload keeps a failed creation from throwing here, and a folder that already
  // exists is no error.
  std::filesystem::create_directories(folder, ec);
  auto target = userscripts::gm_download_target(folder, name);
  if (!target) return std::unexpected(userscripts::gm_text::no_name);
  return *target;
}

// An admitted request on its way to its worker. When it never gets there
// (the tab's view went away while its cookies were read) its slot goes back.
struct PendingStart {
  PendingStart(userscripts::GmJob j, std::shared_ptr<userscripts::GmLimits> l, std::uint64_t v, std::string s,
               std::shared_ptr<userscripts::GmAborts> a, userscripts::GmView p, userscripts::GmAborts::Flag f)
      : job(std::move(j)), limits(std::move(l)), view(v), script(std::move(s)), aborts(std::move(a)), page(p),
        flag(std::move(f)) {}
  // A copy would release the same slot and end the same abort entry a second time, so the object
  // is shared through a shared_ptr instead.
  PendingStart(const PendingStart&) = delete;
  PendingStart& operator=(const PendingStart&) = delete;
  // Runs when the last holder lets go, which may be a cookie callback destroyed without being
  // called. After a start both duties have passed to the thread or to the catch in run.
  ~PendingStart() {
    if (started) return;
    limits->release(view, script);
    aborts->end(page, script, job.req_id, flag);
  }

  void run(std::optional<std::string> cookie) {
    if (started) return;
    // Set before the thread is tried, so the destructor keeps its hands off in both outcomes and a
    // second call changes nothing.
    started = true;
    job.request.cookie = std::move(cookie);
    // Taken before the lambda moves `job` away: when the thread constructor throws, `job` is
    // already emptied and the catch still needs the id, the kind and the way to post.
    const std::string req_id = job.req_id;
    const bool download = job.target.has_value();
    auto post = job.post;
    try {
      std::thread([job = std::move(job), limits = limits, view = view, script = script, aborts = aborts, page = page,
                   flag = flag]() mutable {
        // The job is moved into gm_request_job on the next line, yet its id is needed afterwards
        // to end the abort entry.
        const std::string id = job.req_id;
        userscripts::gm_request_job(std::move(job), limits, view, script);
        aborts->end(page, script, id, flag);
      }).detach();
    } catch (const std::system_error&) {
      // `started` is already true, so the destructor will not clean up; the slot and the abort
      // entry go back here and the script hears of the failure as an error event.
      limits->release(view, script);
      aborts->end(page, script, req_id, flag);
      post({{"type", download ? "download" : "xhr"},
            {"reqId", req_id},
            {"event", "error"},
            {"error", "сеть: запрос не запустился"}});
    }
  }

  userscripts::GmJob job;
  std::shared_ptr<userscripts::GmLimits> limits;
  std::uint64_t view;
  std::string script;
  std::shared_ptr<userscripts::GmAborts> aborts;
  userscripts::GmView page;
  userscripts::GmAborts::Flag flag;
  bool started = false;
};

// Null when the tab is gone or when a pane is asked for and the tab has none. The pointer is not
// owning, so look it up again for each use instead of keeping it across events.
platform::WebView* page_view(App& app, userscripts::GmView view) {
  Tab* tab = find_tab(app, view.tab);
  if (!tab) return nullptr;
  if (!view.pane) return tab->webview.get();
  return tab->right_pane ? tab->right_pane->webview.get() : nullptr;
}

}  // namespace

void gm_request(App& app, const GmPage& page, const userscripts::InstalledScript& script,
                const nlohmann::json& message) {
  // Replies go to the exact view, limits to the whole tab: a request from the right pane of tab 7
  // counts under 7 but is answered to {7, true}.
  const userscripts::GmView view = page.view;
  // The limits count per tab: its right pane shares them.
  const std::uint64_t limit_key = view.tab;
  const auto op = message.find("op");
  const GmKind kind = op != message.end() && *op == "download" ? GmKind::download : GmKind::xhr;
  const auto req_id = userscripts::gm_req_id(message);
  if (!req_id) return;  // nothing to answer to
  // The route comes before gm_admit, so a refusal here has no slot to give back.
  auto route = current_route(app);
  if (!route) return refuse(app, view, kind, *req_id, route.error());

  auto admitted = userscripts::gm_admit(*app.scripts.gm_limits, kind, limit_key, script.id, script.connects,
                                        page.host, message);
  if (!admitted) return refuse(app, view, kind, *req_id, admitted.error());
  userscripts::GmRequest request = std::move(*admitted);
  request.proxy = std::move(*route);
  // Both the request and the user's setting must allow cookies. gm_cookies_wanted reads the
  // setting again for redirects, as it may change meanwhile.
  request.send_cookies = request.send_cookies && app.store.settings.userscripts_cookies;

  userscripts::GmJob job;
  if (kind == GmKind::download) {
    auto target = download_target(app, request, message);
    if (!target) {
      // The slot is taken but no PendingStart exists yet to return it, so this exit has to release
      // it by hand.
      app.scripts.gm_limits->release(limit_key, script.id);
      return refuse(app, view, kind, *req_id, target.error());
    }
    job.target = std::move(*target);
  }
  job.request = std::move(request);
  job.req_id = *req_id;
  // Called from the worker, so it captures the proxy and the view by value and does not touch
  // `app`.
  job.post = [proxy = app.proxy, view](const nlohmann::json& event) {
    (void)send_app_event(proxy, GmReply{json::dump(event), view.tab, view.pane});
  };
  // One flag is shared by the job, its cookie wait and PendingStart, so a single abort reaches the
  // transfer and a worker waiting for cookies.
  auto flag = app.scripts.gm_aborts->begin(view, script.id, *req_id);
  job.aborted = flag;
  if (job.request.send_cookies) {
    // A redirect's address: its cookies come from the main thread, which
    // alone may read the page's store.
    job.cookies_for = [proxy = app.proxy, view, flag](const std::string& url) -> std::optional<std::string> {
      auto wait = std::make_shared<GmCookieWait>();
      if (!send_app_event(proxy, GmCookies{url, view.tab, view.pane, wait})) return std::nullopt;
      return wait->wait(kCookieWait, *flag);
    };
  }
  // Shared because the cookie callback below may outlive this call; the callback's copy keeps the
  // job alive until it is started or dropped.
  auto start = std::make_shared<PendingStart>(std::move(job), app.scripts.gm_limits, limit_key, script.id,
                                              app.scripts.gm_aborts, view, flag);
  platform::WebView* web = page_view(app, view);
  if (!start->job.request.send_cookies || !web) return start->run(std::nullopt);
  // The cookies of the address asked for (not of the page), from the tab's own route.
  const std::string url = start->job.request.url;
  web->cookies_for_url(url, [start](platform::CookiesResult cookies) {
    // A failed read and an empty cookie list end the same way: the request still starts, without
    // cookies.
    std::string joined = cookies ? state::cookie_header(*cookies) : std::string();
    start->run(joined.empty() ? std::nullopt : std::optional<std::string>(std::move(joined)));
  });
}

void gm_abort(App& app, const GmPage& page, const userscripts::InstalledScript& script,
              const nlohmann::json& message) {
  // A message without a usable id is ignored, and the result of abort is dropped because the
  // script gets no reply to it from here.
  if (const auto req_id = userscripts::gm_req_id(message))
    (void)app.scripts.gm_aborts->abort(page.view, script.id, *req_id);
}

void GmCookieWait::answer(std::optional<std::string> cookie) {
  {
    std::lock_guard lock(mutex_);
    // `done_` is kept apart from `cookie_` because "no cookie" is an answer too and must end the
    // wait.
    if (done_) return;
    done_ = true;
    cookie_ = std::move(cookie);
  }
  answered_.notify_all();
}

std::optional<std::string> GmCookieWait::wait(std::chrono::milliseconds limit, const std::atomic<bool>& aborted) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  // Setting the abort flag does not notify the condition variable, so the wait is cut into slices
  // and the flag is read between them.
  while (!done_ && !aborted.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // The last slice is shortened to the deadline: with 40 ms left it waits 40 ms, not 100. A
    // spurious wake-up only repeats the checks.
    answered_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kAbortCheck));
  }
  // An abort wins over an answer that arrived at the same time.
  return done_ && !aborted.load() ? cookie_ : std::nullopt;
}

void gm_cookies_wanted(App& app, const GmCookies& e) {
  if (!e.wait) return;
  platform::WebView* web = page_view(app, {e.view, e.pane});
  // Answers at once when the view is gone or the setting was switched off, so that the worker does
  // not sit out its full limit.
  if (!web || !app.store.settings.userscripts_cookies) return e.wait->answer(std::nullopt);
  // The callback holds its own reference to the wait object, so an answer that comes after the
  // worker gave up still has somewhere valid to land.
  web->cookies_for_url(e.url, [wait = e.wait](platform::CookiesResult cookies) {
    std::string joined = cookies ? state::cookie_header(*cookies) : std::string();
    wait->answer(joined.empty() ? std::nullopt : std::optional<std::string>(std::move(joined)));
  });
}

}  // namespace lumra::app::scripts
