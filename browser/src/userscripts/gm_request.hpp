#pragma once

// Network requests and downloads of userscripts: admission of a page's
// "xhr" or "download" message (address, @connect, rate and in-flight
// limits, method, body, headers), the choice of a download's file, and the
// request itself, run on a worker thread with its own HTTP client that
// follows redirects by hand so every hop is checked against @connect.
// Events for the page are JSON objects handed to a sink; the App turns
// them into messages for the page.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/gm_menu.hpp"

namespace lumra::userscripts {

inline constexpr std::size_t kGmMaxBodyBytes = 10'485'760;       // request body
inline constexpr std::size_t kGmMaxResponseBytes = 52'428'800;   // response body
inline constexpr std::size_t kGmRatePerMinute = 120;
inline constexpr int kGmMaxInFlight = 6;
inline constexpr int kGmMaxRedirects = 5;
inline constexpr std::string_view kGmUserAgent = "LUMRA/1.2 userscript";

// Refusal texts the page gets as the "error" of its request.
namespace gm_text {
inline constexpr std::string_view scheme = "разрешены только http(s)-адреса";
inline constexpr std::string_view connect = "домен не разрешён в @connect";
inline constexpr std::string_view rate = "слишком много запросов; подожди минуту";
inline constexpr std::string_view in_flight = "слишком много одновременных запросов";
inline constexpr std::string_view method = "метод не разрешён";
inline constexpr std::string_view body_size = "тело запроса больше 10 МБ";
inline constexpr std::string_view header = "недопустимый заголовок запроса";
inline constexpr std::string_view save_cancelled = "сохранение отменено";
inline constexpr std::string_view no_name = "нет свободного имени файла";
inline constexpr std::string_view no_route = "частная сеть ещё не готова: запрос не отправлен";
// The final event of a request its page stopped (the page no longer listens).
inline constexpr std::string_view aborted = "запрос прерван";
}  // namespace gm_text

enum class GmKind { xhr, download };

struct GmRequest {
  std::string method = "GET";
  std::string url;
  std::string data;
  std::string response_type;
  std::string user;
  std::string password;
  std::vector<std::string> connects;
  // The "self" of @connect: host of the page that sent the request.
  std::string page_host;
  // The Cookie header for the first address, when the script may send cookies.
  std::optional<std::string> cookie;
  // The cookies allowed for this request: every redirect reads them again
  // for the address it leads to (through GmJob::cookies_for).
  bool send_cookies = false;
  nlohmann::json headers = nlohmann::json::object();
  std::uint64_t timeout_secs = 30;
  // The browser's current route ("socks5h://127.0.0.1:port"); none: direct.
  std::optional<std::string> proxy;
};

// The per-(tab, script) limits. The rate log belongs to the main thread;
// the in-flight counts are shared with the workers and locked.
class GmLimits {
 public:
  using Clock = std::chrono::steady_clock;
  explicit GmLimits(std::function<Clock::time_point()> now = [] { return Clock::now(); });

  // True when one more request may start now (and it is then recorded).
  [[nodiscard]] bool rate_allow(std::uint64_t view, const std::string& script);
  // True when a slot was taken; `release` gives one back (never below 0).
  [[nodiscard]] bool acquire(std::uint64_t view, const std::string& script);
  void release(std::uint64_t view, const std::string& script);
  [[nodiscard]] int in_flight(std::uint64_t view, const std::string& script) const;

 private:
  static std::string key(std::uint64_t view, const std::string& script);
  std::function<Clock::time_point()> now_;
  std::map<std::string, std::vector<Clock::time_point>> rate_log_;
  mutable std::mutex mutex_;
  std::map<std::string, int> active_;
};

// The requests in flight by the page, script and request id that started
// them, so that only that page's script can stop one. Shared with the
// workers, which take their entry out when they end.
class GmAborts {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  // The flag the request's transfer watches; a request id the page uses
  // again takes the entry over.
  [[nodiscard]] Flag begin(GmView view, const std::string& script, const std::string& req_id);
  // True when such a request was running; it is told to stop.
  bool abort(GmView view, const std::string& script, const std::string& req_id);
  // Takes the entry out unless a later request of the same id holds it.
  void end(GmView view, const std::string& script, const std::string& req_id, const Flag& flag);
  [[nodiscard]] std::size_t running() const;

 private:
  using Key = std::tuple<GmView, std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, Flag> running_;
};

// The page's request id: a non-empty text, or none (nothing to answer to).
[[nodiscard]] std::optional<std::string> gm_req_id(const nlohmann::json& message);

// Admission of a message whose reqId was read. On success the request holds
// one in-flight slot of (view, script); a refusal after the slot was taken
// gives it back. The error is the text for the page.
[[nodiscard]] std::expected<GmRequest, std::string> gm_admit(GmLimits& limits, GmKind kind, std::uint64_t view,
                                                             const std::string& script,
                                                             const std::vector<std::string>& connects,
                                                             std::string_view page_host, const nlohmann::json& message);

// Whole seconds for the page's timeout in milliseconds: none or 0 gives
// 30 s, anything else is rounded up and kept within 1 to 120 s.
[[nodiscard]] std::uint64_t gm_timeout_secs(const nlohmann::json& timeout_ms);

// The safe file name of a download: the message's name, else the last
// part of its address; only letters, digits and " ()-.[]_" survive, so no
// name can leave the folder it is saved in.
[[nodiscard]] std::string gm_download_name(std::string_view name, std::string_view url);
// A path in `folder` for `name` where nothing exists yet ("name (n).ext"
// from 1 to 999); none when every candidate is taken.
[[nodiscard]] std::optional<std::filesystem::path> gm_download_target(const std::filesystem::path& folder,
                                                                      const std::string& name);

// Where a redirect's Location leads from `current` (plain text, no
// normalisation).
[[nodiscard]] std::string gm_redirect_target(std::string_view current, std::string_view location);
// The Content-Length as the page's `total`: 0 unless it is all digits (a
// leading "+" allowed) and fits.
[[nodiscard]] std::uint64_t gm_content_length(std::string_view value);

struct GmJob {
  GmRequest request;
  std::string req_id;
  // Set for a download: where the body goes.
  std::optional<std::filesystem::path> target;
  // Receives every event of the request, the final "load" or "error" last.
  std::function<void(const nlohmann::json&)> post;
  // The cookies of a redirect's address as a Cookie value (used only with
  // `send_cookies`); none or an empty answer sends no cookie. It may wait
  // for another thread, always within a limit.
  std::function<std::optional<std::string>(const std::string& url)> cookies_for;
  // Set when the page aborts: the transfer stops at its next progress check.
  std::shared_ptr<const std::atomic<bool>> aborted;
  // Test hook: "host:port:address" entries for the client.
  std::vector<std::string> resolve;
};

// Performs the request, posting "headers" and "progress" as they come;
// returns the final event ("load" or "error").
[[nodiscard]] nlohmann::json run_userscript_request(const GmJob& job);
// The worker's whole life: the request, its final event, then the slot
// given back to `limits` exactly once.
void gm_request_job(GmJob job, std::shared_ptr<GmLimits> limits, std::uint64_t view, std::string script);

}  // namespace lumra::userscripts
