/*
 * Performs one blocking HTTP request through libcurl and returns a response or a classified error.
 * http_fetch validates the request, picks the proxy, copies the test overrides, sets up a curl
 * handle, runs it and maps the result; http_get and http_post only fill in a request for it. The
 * callbacks report back through one Transfer on http_fetch's stack, whose flags tell a cancelled
 * or oversized transfer from a network failure. The shared route and overrides each have their own
 * mutex and are copied out, so neither lock is held while the transfer runs.
 */
#include "base/http_client.hpp"

#include "base/log.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include "base/text.hpp"

namespace lumra::base {
namespace {

std::mutex g_overrides_mutex;
HttpTestOverrides g_overrides;
std::mutex g_route_mutex;
OwnRequestRoute g_route;

void global_init_once() {
  // Threads making their first requests together wait here until one of them has finished curl's
  // global set-up.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends to a list owned by `list`; false when curl could not allocate.
bool slist_append(SlistPtr& list, const std::string& item) {
  // On failure curl leaves the old list alone and `list` still owns it. On success the returned
  // head may be the same node as before, so the old pointer is released before the reset, which
  // would otherwise free the list just extended.
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// What the callbacks of one transfer share.
struct Transfer {
  std::string body;
  HttpHeaders headers;
  std::size_t max_body_bytes = 0;
  bool too_large = false;
  // Borrowed from the request, and may be set by another thread during the transfer. Null means
  // the transfer cannot be cancelled.
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
};

// Once seen, the request is remembered in `cancelled`, so http_fetch still reports it if the flag
// is reset meanwhile.
bool cancel_requested(Transfer& t) {
  if (t.cancel != nullptr && t.cancel->load()) t.cancelled = true;
  return t.cancelled;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Accepting fewer bytes than were offered makes curl stop the transfer.
  if (cancel_requested(t)) return 0;
  // Counts bytes after curl has decompressed them, so a small compressed answer cannot unpack past
  // the cap. With a cap of 10 and 8 bytes held, 2 more are taken but 3 are refused; a cap of 0
  // accepts only an empty body.
  if (t.body.size() + n > t.max_body_bytes) {
    t.too_large = true;
    return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
  }
  t.body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  // Each answer of a redirect chain starts with its status line; only the
  // final answer's headers are kept.
  if (line.starts_with("HTTP/")) {
    t.headers.clear();
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;  // blank line ending the block
  // Splits at the first colon, so a value such as "10:20:30" stays whole. Repeated names are kept
  // as separate entries in arrival order.
  t.headers.emplace_back(std::string(trim_ascii(line.substr(0, colon))), std::string(trim_ascii(line.substr(colon + 1))));
  return n;
}

// A non-zero result makes curl abort. curl also calls this while no data arrives, so a cancel is
// noticed during connecting or a stall, when on_body does not run.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel_requested(*static_cast<Transfer*>(user)) ? 1 : 0;
}

bool is_token_char(char c) {
  // The characters HTTP allows in method and header names. Spaces, colons and control characters
  // are not among them, so a name cannot break its line apart.
  return is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// CR or LF would start another header line, and NUL would cut the text short at c_str(). The
// explicit length 3 is needed because a plain literal would end at its NUL.
bool is_safe_value(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// The user's words for a failure; libcurl's and the TLS library's English
// ("Failed to connect", "wrong version number") stay in HttpError::message.
std::string reason_of(HttpErrorKind kind, CURLcode code) {
  switch (kind) {
    case HttpErrorKind::invalid_request: return "недопустимый адрес или запрос";
    case HttpErrorKind::timeout: return "сервер не ответил вовремя";
    case HttpErrorKind::too_large: return "ответ сервера слишком большой";
    case HttpErrorKind::too_many_redirects: return "слишком много перенаправлений";
    case HttpErrorKind::cancelled: return "загрузка отменена";
    case HttpErrorKind::no_route: return "приватный маршрут ещё не подключён";
    case HttpErrorKind::refused_scheme: return "сервер перенаправил на недопустимый адрес";
    // Only this kind goes on to the curl code; the others have one wording whatever the code is.
    case HttpErrorKind::transport: break;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "сервер не найден";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return "прокси-сервер недоступен";
    case CURLE_COULDNT_CONNECT: return "сервер не отвечает";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED: return "не удалось установить защищённое соединение";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return "соединение с сервером оборвалось";
    case CURLE_OUT_OF_MEMORY: return "не хватило памяти";
    default: return "ошибка сети";
  }
}

// `code` affects the wording of transport errors only. A cancellation is returned without a log
// line; for the rest, the log line is built before `message` is moved away.
std::unexpected<HttpError> error(HttpErrorKind kind, std::string message, CURLcode code = CURLE_OK) {
  std::string reason = reason_of(kind, code);
  if (kind != HttpErrorKind::cancelled) log_info("http: " + reason + " (" + message + ")");
  return std::unexpected(HttpError{kind, std::move(message), std::move(reason)});
}

// Returns the first problem found, or nullopt for a usable request. `reason` is left unset here,
// since http_fetch passes kind and message on to error(), which fills it in.
std::optional<HttpError> validate(const HttpRequest& r) {
  if (!starts_with_ignore_ascii_case(r.url, "http://") && !starts_with_ignore_ascii_case(r.url, "https://")) {
    return HttpError{HttpErrorKind::invalid_request, "only http and https addresses are allowed"};
  }
  if (!is_safe_value(r.url)) return HttpError{HttpErrorKind::invalid_request, "invalid address"};
  if (!is_token(r.method)) return HttpError{HttpErrorKind::invalid_request, "invalid method"};
  if (r.user_agent.empty() || !is_safe_value(r.user_agent)) {
    return HttpError{HttpErrorKind::invalid_request, "a user agent is required"};
  }
  for (const auto& [name, value] : r.headers) {
    if (!is_token(name) || !is_safe_value(value)) {
      // Names the header but not its value, which therefore stays out of the error and the log.
      return HttpError{HttpErrorKind::invalid_request, "invalid header: " + to_valid_utf8(name)};
    }
  }
  if (r.proxy && !is_safe_value(*r.proxy)) return HttpError{HttpErrorKind::invalid_request, "invalid proxy"};
  return std::nullopt;
}

}  // namespace

// Gives the first match. The view points into this response's own headers, so it must not outlive
// them.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignore_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

// Replaces the whole set. A transfer already under way keeps the copy it took.
void set_http_test_overrides(HttpTestOverrides overrides) {
  std::lock_guard lock(g_overrides_mutex);
  g_overrides = std::move(overrides);
}

void clear_http_test_overrides() { set_http_test_overrides({}); }

// Affects requests that read the route after this; those under way keep the proxy they already
// have.
void set_own_request_route(OwnRequestRoute route) {
  std::lock_guard lock(g_route_mutex);
  g_route = std::move(route);
}

OwnRequestRoute own_request_route() {
  std::lock_guard lock(g_route_mutex);
  return g_route;
}

std::expected<HttpResponse, HttpError> http_fetch(const HttpRequest& request) {
  if (auto invalid = validate(request)) return error(invalid->kind, std::move(invalid->message));
  std::optional<std::string> proxy = request.proxy;
  // A proxy given in the request is used as it is, without consulting the shared route. Otherwise
  // a closed route ends the request here, before curl could open a connection.
  if (!proxy) {
    OwnRequestRoute route = own_request_route();
    if (route.closed) return error(HttpErrorKind::no_route, "приватный маршрут ещё не подключён");
    proxy = std::move(route.proxy);
  }
  global_init_once();

  HttpTestOverrides overrides;
  {
    std::lock_guard lock(g_overrides_mutex);
    overrides = g_overrides;
  }

  // A new handle for each request, so no options, cookies or open connections carry over from an
  // earlier one.
  CurlPtr curl(curl_easy_init());
  if (!curl) return error(HttpErrorKind::transport, "cannot start a transfer");
  CURL* c = curl.get();

  Transfer transfer;
  transfer.max_body_bytes = request.max_body_bytes;
  transfer.cancel = request.cancel;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // curl keeps pointers to these lists instead of copying them, so they must live until the
  // transfer has ended.
  SlistPtr headers;
  SlistPtr resolve;
  for (const auto& [name, value] : request.headers) {
    // curl drops "Name:" with an empty value; "Name;" sends it empty.
    const bool ok = value.empty() ? slist_append(headers, name + ";") : slist_append(headers, name + ": " + value);
    if (!ok) return error(HttpErrorKind::transport, "out of memory");
  }
  // No "Expect: 100-continue" round trip before a body.
  if (!slist_append(headers, "Expect:")) return error(HttpErrorKind::transport, "out of memory");
  const std::vector<std::string>* resolve_lists[] = {&request.resolve, &overrides.resolve};
  // Both sources go into one list, because setting CURLOPT_RESOLVE a second time would replace the
  // first list.
  for (const auto* list : resolve_lists) {
    for (const auto& entry : *list) {
      if (!slist_append(resolve, entry)) return error(HttpErrorKind::transport, "out of memory");
    }
  }

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  const char* protocols = request.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects obey the same limit, so with https_only a redirect to plain http is not followed; it
  // ends as refused_scheme.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // curl reads 0 as "no limit"; a request always has one.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(request.timeout.count())));

  // TLS: always verified, TLS 1.2 at least.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to name the host asked for; VERIFYPEER checks only the chain of
  // trust.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The request's own file wins over the test override; with neither, curl's default certificates
  // apply.
  const auto& ca_file = request.ca_file ? request.ca_file : overrides.ca_file;
  if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
  if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());

  // An empty proxy text also turns off the *_proxy environment variables.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  // Keeps a proxy's answer to CONNECT away from on_header, so its headers do not mix with the
  // server's.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (request.max_redirects > 0) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
  } else {
    // A redirect then comes back as an ordinary 3xx response for the caller to handle.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  }
  // The empty string offers every encoding this libcurl can decode, and on_body then receives
  // decoded bytes.
  if (request.accept_compressed) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");

  // A body announced larger than the cap is refused before it is read.
  if (request.max_body_bytes > 0 &&
      request.max_body_bytes <= static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())) {
    // Helps only where the server announces a length; on_body holds other bodies to the cap.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (request.cancel != nullptr) {
    // curl leaves progress callbacks off by default; without this line on_progress would not be
    // called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  }

  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Also tells curl not to wait for a body, which changing the method name alone would not do.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method == "POST" || !request.body.empty()) {
      // The explicit size lets a body containing NUL bytes go out whole, and gives an empty POST a
      // length of 0. curl does not copy the body, so `request` must stay unchanged during the
      // transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }
    // Replaces only the method word: a PUT with a body is sent the way a POST is, and a DELETE
    // without one the way a GET is.
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // Stops caused by the callbacks reach us as general curl codes, such as a write error, so the
    // flags are checked before `rc` is interpreted.
    if (transfer.cancelled) return error(HttpErrorKind::cancelled, "cancelled");
    if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
      return error(HttpErrorKind::too_large,
                   "response body larger than " + std::to_string(request.max_body_bytes) + " bytes");
    }
    // curl does not fill the buffer for every failure; its general text for the code stands in.
    std::string message = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    switch (rc) {
      case CURLE_OPERATION_TIMEDOUT:
        return error(HttpErrorKind::timeout, std::move(message), rc);
      case CURLE_TOO_MANY_REDIRECTS:
        return error(HttpErrorKind::too_many_redirects, std::move(message), rc);
      case CURLE_UNSUPPORTED_PROTOCOL:
        return error(HttpErrorKind::refused_scheme, std::move(message), rc);
      default:
        return error(HttpErrorKind::transport, std::move(message), rc);
    }
  }

  // Reached for error statuses such as 404 or 500 too, so callers have to check `status`
  // themselves.
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    // Copied because the text belongs to the curl handle, which is freed on return. After
    // redirects this is the last address requested.
    response.effective_url = effective;
  }
  response.headers = std::move(transfer.headers);
  response.body = std::move(transfer.body);
  return response;
}

std::expected<HttpResponse, HttpError> http_get(std::string url, std::string user_agent, HttpHeaders headers) {
  HttpRequest request;
  request.url = std::move(url);
  request.user_agent = std::move(user_agent);
  request.headers = std::move(headers);
  return http_fetch(request);
}

// Sets no content type: curl sends its form default, application/x-www-form-urlencoded, unless
// `headers` names another.
std::expected<HttpResponse, HttpError> http_post(std::string url, std::string user_agent, std::string body,
                                                 HttpHeaders headers) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.user_agent = std::move(user_agent);
  request.body = std::move(body);
  request.headers = std::move(headers);
  return http_fetch(request);
}

}  // namespace lumra::base
