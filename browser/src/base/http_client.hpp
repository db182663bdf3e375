#pragma once

// The browser's one HTTP client (libcurl underneath; no curl header leaks
// out of this file). Each call is blocking and meant for a worker thread:
// TLS is always verified, every request carries the calling feature's user
// agent and its own size and time caps, and a proxy is used only when the
// request names one (the system's proxy variables are ignored).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumra::base {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  // "GET", "POST", "HEAD", or any other token (sent as a custom method).
  std::string method = "GET";
  // An http:// or https:// address; other schemes are refused.
  std::string url;
  // Extra request headers in order. A name must be a header token and a
  // value must hold no CR, LF or NUL (a refused request, not an injection).
  HttpHeaders headers;
  // The request body (POST and custom methods); sent as given.
  std::string body;
  // Required: the fixed user agent of the calling feature.
  std::string user_agent;
  // Time cap for the whole request, connection and redirects included.
  std::chrono::milliseconds timeout{30'000};
  // Size cap for the (decoded) response body.
  std::size_t max_body_bytes = 10 * 1024 * 1024;
  // Redirects followed at most; 0 returns a 3xx answer as it is.
  int max_redirects = 5;
  // Only https, for the address and for every redirect: a step down to
  // plain http fails before anything is sent to its address.
  bool https_only = false;
  // "socks5h://127.0.0.1:9050", "http://host:port", ...; absent: the
  // own-request route (set_own_request_route).
  std::optional<std::string> proxy;
  // Asks for compressed answers (gzip and the others libcurl decodes) and
  // decodes them; the size cap applies to the decoded body.
  bool accept_compressed = true;
  // Set from another thread to abandon the request (checked about once a
  // second and on every received block).
  const std::atomic<bool>* cancel = nullptr;

  // Test hooks (see also HttpTestOverrides below).
  // A PEM file of certificate authorities trusted instead of the system's.
  std::optional<std::filesystem::path> ca_file;
  // curl's resolve entries, "host:port:address" ("example.test:443:127.0.0.1").
  std::vector<std::string> resolve;
};

struct HttpResponse {
  long status = 0;
  // Headers of the final answer (after redirects), names as received.
  HttpHeaders headers;
  std::string body;
  // The address of the final answer.
  std::string effective_url;

  // The first header of that name, compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

enum class HttpErrorKind {
  invalid_request,    // refused before sending (scheme, header, no user agent)
  transport,          // no answer: DNS, connection, TLS, protocol
  timeout,            // the time cap was reached
  too_large,          // the body exceeded max_body_bytes
  too_many_redirects, // more than max_redirects
  cancelled,          // the cancel flag was set
  no_route,           // the own-request route is closed: nothing was sent
  refused_scheme,     // a redirect to a scheme the request does not allow
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::transport;
  // A short English text from libcurl or from this client (Russian for
  // no_route, which the user sees): for the log, never for the user.
  std::string message;
  // What the user is told: a short Russian cause ("сервер не отвечает").
  std::string reason{};
};

// Sends the request and returns the answer, whatever its status; only a
// failure to get a complete answer within the caps is an error.
[[nodiscard]] std::expected<HttpResponse, HttpError> http_fetch(const HttpRequest& request);

// Short forms.
[[nodiscard]] std::expected<HttpResponse, HttpError> http_get(std::string url, std::string user_agent,
                                                              HttpHeaders headers = {});
[[nodiscard]] std::expected<HttpResponse, HttpError> http_post(std::string url, std::string user_agent,
                                                               std::string body, HttpHeaders headers = {});

// The route of the program's own requests, those that name no proxy of
// their own (update check, breach check, catalog, AI, filter lists, search
// results, script sources): direct, through a proxy, or closed. The App
// sets it wherever the tabs' route changes, so none of them goes around the
// route the tabs take.
struct OwnRequestRoute {
  // "socks5h://127.0.0.1:<port>" (names are resolved at the far end); none: direct.
  std::optional<std::string> proxy{};
  // No route may be taken yet (a private Tor window before Tor is up):
  // requests fail without leaving the machine.
  bool closed = false;
  friend bool operator==(const OwnRequestRoute&, const OwnRequestRoute&) = default;
};
void set_own_request_route(OwnRequestRoute route);
[[nodiscard]] OwnRequestRoute own_request_route();

// Process-wide test hooks, applied to every request on top of its own
// fields: lets a test point a feature that builds its own requests (update
// check, breach check) at a local TLS server under the feature's real host
// name. Empty in the program.
struct HttpTestOverrides {
  std::optional<std::filesystem::path> ca_file;
  std::vector<std::string> resolve;
};
void set_http_test_overrides(HttpTestOverrides overrides);
void clear_http_test_overrides();

}  // namespace lumra::base
