/*
 * Admits and runs the HTTP requests and downloads that userscripts ask for. gm_admit turns a
 * page's JSON message into a GmRequest and takes an in-flight slot, which gm_request_job gives
 * back after the final event. run_userscript_request makes one curl transfer per redirect hop; the
 * curl callbacks fill a shared Hop and note there why they stopped, and the loop reads that note
 * to follow a redirect, fail or build the load event. Headers and progress are posted on the way,
 * while GmAborts only raises a flag that the running transfer checks for itself.
 */
#include "userscripts/gm_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/crypto_base64.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::userscripts {

namespace fs = std::filesystem;
using nlohmann::json;

// --- limits -------------------------------------------------------------------

GmLimits::GmLimits(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

// The view is all digits, so the first colon ends it and a script id containing colons cannot
// collide with another view's key.
std::string GmLimits::key(std::uint64_t view, const std::string& script) {
  return std::to_string(view) + ":" + script;
}

// A sliding window: each admitted call counts for 60 seconds from its own time, so room comes back
// one call at a time and not all at once on the minute.
bool GmLimits::rate_allow(std::uint64_t view, const std::string& script) {
  const auto now = now_();
  auto& times = rate_log_[key(view, script)];
  std::erase_if(times, [&](Clock::time_point t) { return t <= now && now - t >= std::chrono::seconds(60); });
  // A refused call is not logged, so repeated tries during a refusal do not lengthen the wait.
  if (times.size() >= kGmRatePerMinute) return false;
  times.push_back(now);
  return true;
}

// Each true must be matched by one release with the same view and script, or the slot stays taken.
bool GmLimits::acquire(std::uint64_t view, const std::string& script) {
  std::lock_guard lock(mutex_);
  int& count = active_[key(view, script)];
  if (count >= kGmMaxInFlight) return false;
  ++count;
  return true;
}

void GmLimits::release(std::uint64_t view, const std::string& script) {
  std::lock_guard lock(mutex_);
  auto it = active_.find(key(view, script));
  // The count stops at zero, so a surplus release cannot open extra slots.
  if (it != active_.end() && it->second > 0) --it->second;
}

int GmLimits::in_flight(std::uint64_t view, const std::string& script) const {
  std::lock_guard lock(mutex_);
  auto it = active_.find(key(view, script));
  return it == active_.end() ? 0 : it->second;
}

// --- admission ------------------------------------------------------------------

namespace {

// A missing member, one of another type and a message that is not an object all read as an empty
// string, so callers need no type checks of their own.
std::string text_member(const json& m, const char* name) {
  auto it = m.find(name);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool http_address(std::string_view url) {
  return (url.size() >= 7 && url.starts_with("http://")) || (url.size() > 8 && url.starts_with("https://"));
}

// The characters HTTP allows in a header name. Space, colon and line ends are not among them, so a
// name cannot end early and start something else.
bool is_token_char(char c) {
  return base::is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header the client could be made to split into two: a name that is not
// a token, or a value with CR, LF or NUL.
bool header_injects(const std::string& name, const json& value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) return true;
  if (!value.is_string()) return false;  // never sent
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return value.get_ref<const std::string&>().find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::optional<std::string> gm_req_id(const json& message) {
  auto id = text_member(message, "reqId");
  if (id.empty()) return std::nullopt;
  return id;
}

// Milliseconds are rounded up to whole seconds and held within 1 to 120: 200 gives 1, 1500 gives
// (1500 + 999) / 1000 = 2, and 500000 gives 120. A missing, zero, negative or non-numeric value
// gives 30. Floats from 1e12 up also count as unset, which keeps the cast to an integer within
// range.
std::uint64_t gm_timeout_secs(const json& timeout_ms) {
  std::uint64_t ms = 0;
  if (timeout_ms.is_number_unsigned()) ms = timeout_ms.get<std::uint64_t>();
  else if (timeout_ms.is_number_integer() && timeout_ms.get<std::int64_t>() > 0) ms = timeout_ms.get<std::uint64_t>();
  else if (timeout_ms.is_number_float() && timeout_ms.get<double>() > 0 && timeout_ms.get<double>() < 1e12)
    ms = static_cast<std::uint64_t>(timeout_ms.get<double>());
  if (ms == 0) return 30;
  return std::clamp<std::uint64_t>((ms + 999) / 1000, 1, 120);
}

// The order matters. A bad address or a forbidden host is refused before the rate is counted, so
// it costs the script nothing; a request refused for lack of a slot has already used up one call
// of the rate. On success the caller owns the slot and must see it released, which gm_request_job
// does.
std::expected<GmRequest, std::string> gm_admit(GmLimits& limits, GmKind kind, std::uint64_t view,
                                               const std::string& script, const std::vector<std::string>& connects,
                                               std::string_view page_host, const json& m) {
  auto refuse = [](std::string_view text) { return std::unexpected(std::string(text)); };
  GmRequest r;
  r.url = text_member(m, "url");
  if (!http_address(r.url)) return refuse(gm_text::scheme);
  auto parts = split_url(r.url);
  if (!connect_allowed(connects, parts ? parts->host : std::string(), page_host)) return refuse(gm_text::connect);
  if (!limits.rate_allow(view, script)) return refuse(gm_text::rate);
  if (!limits.acquire(view, script)) return refuse(gm_text::in_flight);
  // From here on the slot is held, so each refusal has to go through give_back; a plain refuse
  // would leak the slot.
  auto give_back = [&](std::string_view text) {
    limits.release(view, script);
    return refuse(text);
  };

  auto headers = m.find("headers");
  if (headers != m.end() && headers->is_object()) r.headers = *headers;
  r.connects = connects;
  r.page_host = std::string(page_host);
  if (kind == GmKind::xhr) {
    auto method = m.find("method");
    // Uppercasing comes before the list check, so "post" is accepted; a missing or non-text method
    // means GET.
    r.method = method != m.end() && method->is_string() ? base::to_ascii_upper(method->get<std::string>()) : "GET";
    static constexpr std::array<std::string_view, 7> kMethods = {"GET",   "PUT",    "POST",   "HEAD",
                                                                 "PATCH", "DELETE", "OPTIONS"};
    if (std::find(kMethods.begin(), kMethods.end(), r.method) == kMethods.end()) return give_back(gm_text::method);
    r.data = text_member(m, "data");
    if (r.data.size() > kGmMaxBodyBytes) return give_back(gm_text::body_size);
    r.response_type = text_member(m, "responseType");
    r.user = text_member(m, "user");
    r.password = text_member(m, "password");
    auto timeout = m.find("timeout");
    r.timeout_secs = gm_timeout_secs(timeout != m.end() ? *timeout : json());
    auto cookies = m.find("cookies");
    // Only a real JSON true turns cookies on; 1 or "true" leaves them off.
    r.send_cookies = cookies != m.end() && cookies->is_boolean() && cookies->get<bool>();
  } else {
    // A download takes no timeout from the message and gets the longest one allowed.
    r.timeout_secs = 120;
  }
  for (const auto& [name, value] : r.headers.items())
    if (header_injects(name, value)) return give_back(gm_text::header);
  return r;
}

// --- download names ----------------------------------------------------------------

std::string gm_download_name(std::string_view name, std::string_view url) {
  std::string_view raw = name;
  if (raw.empty()) {
    const auto slash = url.rfind('/');
    raw = slash == std::string_view::npos ? url : url.substr(slash + 1);
  }
  std::string out;
  std::size_t chars = 0;
  // The limit counts characters, not bytes. A multi-byte character is consumed whole and becomes a
  // single underscore, so the result is plain ASCII of at most 120 bytes before an extension is
  // added. "../a" turns into ".._a" here, loses its leading dots below and ends as "_a.bin".
  for (std::size_t i = 0; i < raw.size() && chars < 120; ++chars) {
    const auto c = static_cast<unsigned char>(raw[i]);
    std::size_t len = 1;
    if (c >= 0xC0) {  // a multi-byte character: the lead and its continuation bytes
      while (i + len < raw.size() && len < 4 && (static_cast<unsigned char>(raw[i + len]) & 0xC0) == 0x80) ++len;
    }
    const bool kept = c < 0x80 && (base::is_ascii_alnum(static_cast<char>(c)) ||
                                   std::string_view(" ()-.[]_").find(static_cast<char>(c)) != std::string_view::npos);
    out += kept ? static_cast<char>(c) : '_';
    i += len;
  }
  // Spaces and dots at the ends, until neither is left: no hidden file, no
  // name that the system reads as a folder step.
  for (std::size_t before = std::string::npos; before != out.size();) {
    before = out.size();
    while (!out.empty() && (out.front() == ' ' || out.front() == '.')) out.erase(out.begin());
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  }
  // A name made only of dots and spaces, such as "..", is stripped to nothing and lands here.
  if (out.empty()) return "download.bin";
  if (out.find('.') == std::string::npos) out += ".bin";
  return out;
}

std::optional<fs::path> gm_download_target(const fs::path& folder, const std::string& name) {
  auto free = [](const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // taken and the download does not write through it.
    return !fs::exists(fs::symlink_status(p, ec));
  };
  if (free(folder / name)) return folder / name;
  // The number goes before the last extension only: "a.tar.gz" is tried as "a.tar (1).gz", then
  // "a.tar (2).gz", up to 999. After that there is no target.
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? "download" : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (int n = 1; n <= 999; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext);
    if (free(folder / candidate)) return folder / candidate;
  }
  return std::nullopt;
}

// --- redirects and lengths ------------------------------------------------------------

std::string gm_redirect_target(std::string_view current, std::string_view location) {
  const std::string_view l = location;
  // The fragment is cut off because it is never sent to a server.
  if (l.starts_with("http://") || l.starts_with("https://")) return std::string(l.substr(0, l.find('#')));
  if (l.starts_with("//")) {
    const auto colon = current.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? current : current.substr(0, colon);
    return std::string(scheme) + "://" + std::string(l.substr(2));
  }
  std::string_view scheme = "https";
  std::string_view rest = current;
  if (const auto sep = current.find("://"); sep != std::string_view::npos) {
    scheme = current.substr(0, sep);
    rest = current.substr(sep + 3);
  }
  const auto slash = rest.find('/');
  const std::string origin = std::string(scheme) + "://" + std::string(rest.substr(0, slash));
  if (l.starts_with("/")) return origin + std::string(l);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  const auto last = path.rfind('/');
  const std::string folder = last == std::string_view::npos ? "/" : std::string(path.substr(0, last + 1));
  return origin + folder + std::string(l);
}

// Zero stands for an unknown length: empty, non-digit and overflowing values all give it. The
// result only feeds the progress total; it does not decide how much is read.
std::uint64_t gm_content_length(std::string_view value) {
  if (value.starts_with("+")) value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : value) {
    if (!base::is_ascii_digit(c)) return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap without a sign of it.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

// --- aborts ------------------------------------------------------------------------

GmAborts::Flag GmAborts::begin(GmView view, const std::string& script, const std::string& req_id) {
  // Starting a second request under the same key replaces the map entry. The first one keeps its
  // own flag through the shared pointer, but abort then reaches only the newer one.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  running_[Key{view, script, req_id}] = flag;
  return flag;
}

bool GmAborts::abort(GmView view, const std::string& script, const std::string& req_id) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(Key{view, script, req_id});
  if (it == running_.end()) return false;
  // This only raises the flag. The entry stays until end removes it, and the transfer stops when
  // it next looks at the flag.
  it->second->store(true);
  return true;
}

void GmAborts::end(GmView view, const std::string& script, const std::string& req_id, const Flag& flag) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(Key{view, script, req_id});
  // Comparing the flag keeps a finished request from removing a newer one that reused its id.
  if (it != running_.end() && it->second == flag) running_.erase(it);
}

std::size_t GmAborts::running() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

// --- the request -------------------------------------------------------------------

namespace {

// curl needs its global setup before the first handle is made; call_once also makes other threads
// wait until it is done.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// The result of fclose is lost here, so this serves the failure paths; a finished download is
// closed by hand to see that result.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Why a hop's transfer was stopped from inside a callback.
enum class Stop { none, redirect, http_error, file_error, too_large, write_error };

// The state of one transfer, made anew for each redirect hop. The callbacks reach it through a
// void pointer, so it must stay in place until curl_easy_perform returns.
struct Hop {
  const GmJob* job = nullptr;
  bool download = false;
  // The answer being read; reset at every status line (interim answers).
  long status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  bool final_answer = false;  // the headers of a non-3xx answer are complete
  Stop stop = Stop::none;
  std::string file_error;
  std::string url;
  std::uint64_t total = 0;
  std::uint64_t loaded = 0;
  std::string body;
  std::unique_ptr<std::FILE, FileCloser> file;
  // The time of the last progress event, first set when the headers are complete.
  std::chrono::steady_clock::time_point progress_clock{};
};

std::string type_of(const Hop& h) { return h.download ? "download" : "xhr"; }

// A job without a flag simply cannot be aborted.
bool aborted(const GmJob& job) { return job.aborted && job.aborted->load(); }

// libcurl asks at least once a second, also while nothing arrives, so a
// stalled or endless answer stops too.
int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl give up the transfer with an error, which the caller then
  // recognises as an abort by reading the flag again.
  return aborted(*static_cast<const Hop*>(user)->job) ? 1 : 0;
}

std::optional<std::string> header_of(const std::vector<std::pair<std::string, std::string>>& headers,
                                     std::string_view name) {
  for (const auto& [k, v] : headers)
    if (base::equals_ignore_ascii_case(k, name)) return v;
  return std::nullopt;
}

json headers_object(const Hop& h) {
  json out = json::object();
  for (const auto& [k, v] : h.headers) {
    const std::string name = base::to_ascii_lower(k);
    // The first of several equal names wins, so only one Set-Cookie value remains. Text that is
    // not valid UTF-8 is left out because the JSON library throws when it serialises such strings.
    if (out.contains(name) || !base::is_valid_utf8(name) || !base::is_valid_utf8(v)) continue;
    out[name] = v;
  }
  return out;
}

void post_progress(Hop& h) {
  h.job->post(json{{"type", type_of(h)}, {"reqId", h.job->req_id}, {"event", "progress"}, {"loaded", h.loaded},
                   {"total", h.total}});
}

// The headers of an answer are complete: decide what happens to its body.
bool on_head_end(Hop& h) {
  if (h.status >= 100 && h.status < 200) return true;  // an interim answer; the real one follows
  if (h.status >= 300 && h.status <= 399) {
    // Returning false makes on_header report fewer bytes than it was given, which ends the
    // transfer with a curl error. The Stop value tells the caller that this was intended.
    h.stop = Stop::redirect;  // its body is never read
    return false;
  }
  h.final_answer = true;
  h.total = gm_content_length(base::trim_ascii(header_of(h.headers, "content-length").value_or("")));
  // For a plain request any final status is an answer, so a 404 still delivers its headers and
  // body. For a download it is a failure.
  if (!h.download) {
    h.job->post(json{{"type", "xhr"},
                     {"reqId", h.job->req_id},
                     {"event", "headers"},
                     {"status", h.status},
                     {"statusText", h.status_text},
                     {"headers", headers_object(h)},
                     {"finalUrl", base::to_valid_utf8(h.url)}});
  } else {
    if (h.status >= 400) {
      h.stop = Stop::http_error;
      return false;
    }
    // Cleared so that the message below cannot come from an older error.
    errno = 0;
    // The file is created only after a final status below 400, so a redirect or an error answer
    // leaves no empty file behind.
    h.file.reset(std::fopen(h.job->target->c_str(), "wb"));
    if (!h.file) {
      h.stop = Stop::file_error;
      h.file_error = std::error_code(errno, std::generic_category()).message();
      return false;
    }
  }
  h.progress_clock = std::chrono::steady_clock::now();
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& h = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // A new status line starts a new answer, so headers of an interim 1xx answer do not mix with
  // those of the final one.
  if (line.starts_with("HTTP/")) {
    h.headers.clear();
    h.status = 0;
    h.status_text.clear();
    // "HTTP/1.1 200 OK": the code after the first space, the reason after the second.
    const auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view after = line.substr(sp + 1);
      const auto sp2 = after.find(' ');
      // The code ends at the second space or at the line end, whichever comes first, so a line
      // without a reason still parses. "HTTP/1.1 404 Not Found" gives the status 4, 40, 404 and
      // the text "Not Found".
      const std::string_view code = after.substr(0, std::min(sp2, after.find_first_of("\r\n")));
      for (char c : code)
        if (base::is_ascii_digit(c)) h.status = h.status * 10 + (c - '0');
      if (sp2 != std::string_view::npos) h.status_text = base::to_valid_utf8(base::trim_ascii(after.substr(sp2 + 1)));
    }
    return n;
  }
  // The blank line closes the header block. Returning 0 instead of n is how a callback tells curl
  // to stop.
  if (base::trim_ascii(line).empty()) return on_head_end(h) ? n : 0;
  const auto colon = line.find(':');
  // Splitting at the first colon keeps values that contain colons whole, such as an address in
  // Location.
  if (colon != std::string_view::npos)
    h.headers.emplace_back(std::string(base::trim_ascii(line.substr(0, colon))),
                           std::string(base::trim_ascii(line.substr(colon + 1))));
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& h = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  if (!h.final_answer) return n;  // not an answer whose body counts
  h.loaded += n;
  // curl hands over decoded bytes, so the cap applies to the unpacked size of a gzip answer,
  // whatever its Content-Length said.
  if (h.loaded > kGmMaxResponseBytes) {
    h.stop = Stop::too_large;
    return 0;
  }
  if (h.download) {
    if (std::fwrite(data, 1, n, h.file.get()) != n) {
      h.stop = Stop::write_error;
      return 0;
    }
  } else {
    h.body.append(data, n);
  }
  const auto now = std::chrono::steady_clock::now();
  // At most one progress event per 120 ms; an answer that arrives faster than that posts none.
  if (now - h.progress_clock >= std::chrono::milliseconds(120)) {
    post_progress(h);
    h.progress_clock = now;
  }
  return n;
}

bool append(std::unique_ptr<curl_slist, SlistDeleter>& list, const std::string& item) {
  // On failure curl returns null and leaves the old list intact, so the pointer still owns it.
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (!grown) return false;
  (void)list.release();
  // For a list that already has items, grown is the same head pointer. Without the release before
  // it, reset would free the very list it is about to hold.
  list.reset(grown);
  return true;
}

json error_event(const GmJob& job, std::string message) {
  return json{{"type", job.target ? "download" : "xhr"},
              {"reqId", job.req_id},
              {"event", "error"},
              {"error", base::to_valid_utf8(message)}};
}

bool has_header(const json& headers, std::string_view name) {
  for (const auto& [k, v] : headers.items())
    if (base::equals_ignore_ascii_case(k, name)) return true;
  return false;
}

}  // namespace

// Each normal exit returns one final event, either load or error, and leaves posting it to the
// caller.
json run_userscript_request(const GmJob& job) {
  global_init_once();
  const GmRequest& r = job.request;
  const auto first_origin = base::url_origin(r.url);
  std::string current = r.url;

  for (int redirects = 0;; ++redirects) {
    if (aborted(job)) return error_event(job, std::string(gm_text::aborted));
    // Credentials belong to the address the script named: a hop to another
    // origin goes without them. Cookies are read again for every address a
    // redirect leads to (its own site's, its own path's).
    const bool same_origin = base::url_origin(current) == first_origin;
    std::optional<std::string> cookie;
    if (redirects > 0 && r.send_cookies && job.cookies_for) {
      cookie = job.cookies_for(current);
      // The abort may have come while the cookies were being read.
      if (aborted(job)) return error_event(job, std::string(gm_text::aborted));
    } else if (same_origin) {
      cookie = r.cookie;
    }
    if (cookie && cookie->empty()) cookie.reset();

    // Both lists are declared before the curl handle and so are freed after it: curl keeps
    // pointers to them and makes no copy.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    bool ok = true;
    for (const auto& [name, value] : r.headers.items()) {
      const std::string lower = base::to_ascii_lower(name);
      // These follow from the address, the cookie lookup, the connection and the body size, so a
      // script's own values are left out.
      if (lower == "host" || lower == "cookie" || lower == "connection" || lower == "content-length") continue;
      if (!value.is_string()) continue;
      // Off the first origin this header is not sent. On it, "Authorization" gives way to the pair
      // of user and password added below: "a" and "b" are sent as the base64 of "a:b", "YTpi".
      if (lower == "authorization" && (!same_origin || (name == "Authorization" && !r.user.empty()))) continue;
      const auto& v = value.get_ref<const std::string&>();
      // curl drops "Name:" with an empty value; "Name;" sends it empty.
      ok &= append(headers, v.empty() ? name + ";" : name + ": " + v);
    }
    if (cookie) ok &= append(headers, "Cookie: " + *cookie);
    if (same_origin && !r.user.empty()) {
      const std::string pair = r.user + ":" + r.password;
      ok &= append(headers, "Authorization: Basic " +
                                base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(pair.data()),
                                                              pair.size())));
    }
    // An empty Expect removes the "100-continue" that curl may add to larger bodies, and with it
    // the wait for an interim answer.
    ok &= append(headers, "Expect:");
    std::unique_ptr<curl_slist, SlistDeleter> resolve;
    for (const auto& entry : job.resolve) ok &= append(resolve, entry);
    // A header that could not be added fails the request; it is never sent with part of its
    // headers missing.
    if (!ok) return error_event(job, "сеть: нет памяти");

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return error_event(job, "сеть: клиент не запустился");
    CURL* c = curl.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    Hop hop;
    hop.job = &job;
    hop.download = job.target.has_value();
    hop.url = current;

    curl_easy_setopt(c, CURLOPT_URL, current.c_str());
    // Keeps curl from using signals for its timeouts, which is needed where several threads run
    // transfers.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // curl must not follow redirects itself: each target has to pass the connect rule, and
    // credentials and cookies are decided again for each hop.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The limit applies to each hop, not to the chain: with 30 seconds and two redirects the whole
    // request can take up to 90. The lower bound matters because curl reads 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(std::clamp<std::uint64_t>(r.timeout_secs, 1, 120)));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy text also keeps the *_proxy variables out.
    curl_easy_setopt(c, CURLOPT_PROXY, r.proxy ? r.proxy->c_str() : "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    // curl copies string options, so the temporary string may end with this statement.
    if (!has_header(r.headers, "user-agent")) curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kGmUserAgent).c_str());
    // With this option curl also unpacks the answer. A script that sets its own Accept-Encoding
    // gets the bytes as they were sent.
    if (!has_header(r.headers, "accept-encoding")) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const bool bodyless = r.method == "GET" || r.method == "HEAD" || r.data.empty();
    if (r.method == "HEAD") {
      // NOBODY tells curl to expect no body; a mere method name of HEAD would leave it waiting for
      // one.
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (bodyless) {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      if (r.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else {
      // The explicit size lets the data contain NUL bytes. curl does not copy the data, which
      // stays valid because the job outlives the transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.data.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.data.data());
      // POSTFIELDS already makes this a POST; the custom text changes only the method word.
      if (r.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    const CURLcode rc = curl_easy_perform(c);
    const std::string reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    // Asked before anything else, since an abort also shows up as a curl error.
    if (aborted(job)) return error_event(job, std::string(gm_text::aborted));
    // A stop from a callback makes rc an error as well, so the reason in hop is read first;
    // otherwise a redirect would be reported as a network failure.
    switch (hop.stop) {
      case Stop::redirect: {
        auto location = header_of(hop.headers, "location");
        if (!location || base::trim_ascii(*location).empty()) return error_event(job, "редирект без Location");
        // redirects counts the hops already followed, so a chain sends at most kGmMaxRedirects + 1
        // requests.
        if (redirects >= kGmMaxRedirects) return error_event(job, "слишком много редиректов");
        const std::string target = gm_redirect_target(current, base::trim_ascii(*location));
        auto parts = split_url(target);
        // Each target meets the same connect list as the first address, so an allowed host cannot
        // lead the request on to one outside the list.
        if (!connect_allowed(r.connects, parts ? parts->host : std::string(), r.page_host))
          return error_event(job, "редирект на домен вне @connect");
        current = target;
        // This continues the for loop, not the switch: the next hop starts with fresh headers,
        // handle and Hop.
        continue;
      }
      case Stop::http_error: return error_event(job, "HTTP " + std::to_string(hop.status));
      case Stop::file_error: return error_event(job, "файл: " + hop.file_error);
      case Stop::too_large: return error_event(job, "ответ больше 50 МБ");
      case Stop::write_error: return error_event(job, "запись файла");
      case Stop::none: break;
    }
    if (rc != CURLE_OK) return error_event(job, (hop.final_answer ? "чтение ответа: " : "сеть: ") + reason);
    if (!hop.final_answer) return error_event(job, "сеть: ответ без заголовков");

    if (hop.download) {
      // fclose writes out what is still buffered, so a full disk may show only here. release hands
      // the file over first, so FileCloser does not close it twice.
      if (std::fclose(hop.file.release()) != 0) return error_event(job, "запись файла");
      return json{{"type", "download"},
                  {"reqId", job.req_id},
                  {"event", "load"},
                  {"finalUrl", base::to_valid_utf8(current)},
                  {"path", base::to_valid_utf8(job.target->string())}};
    }
    // Binary bodies travel as base64 because a JSON string must be valid UTF-8; the field not in
    // use stays empty.
    const bool binary = r.response_type == "blob" || r.response_type == "arraybuffer";
    return json{{"type", "xhr"},
                {"reqId", job.req_id},
                {"event", "load"},
                {"status", hop.status},
                {"statusText", hop.status_text},
                {"headers", headers_object(hop)},
                {"text", binary ? std::string() : base::to_valid_utf8(hop.body)},
                {"b64", binary ? base::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(hop.body.data()),
                                                               hop.body.size()))
                               : std::string()},
                {"contentType", base::to_valid_utf8(header_of(hop.headers, "content-type").value_or(""))},
                {"finalUrl", base::to_valid_utf8(current)}};
  }
}

// Expects a slot already taken by gm_admit for this same view and script.
void gm_request_job(GmJob job, std::shared_ptr<GmLimits> limits, std::uint64_t view, std::string script) {
  json final_event;
  try {
    final_event = run_userscript_request(job);
  } catch (const std::exception& e) {
    // A sink or allocation failure still ends the request with its answer.
    final_event = error_event(job, std::string("сеть: ") + e.what());
  }
  try {
    job.post(final_event);
  } catch (...) {
    // The main loop is gone; the slot is still given back.
  }
  // Reached after success, failure and a throwing post alike, and only once the final event has
  // been handed over.
  if (limits) limits->release(view, script);
}

}  // namespace lumra::userscripts
