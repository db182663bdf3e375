// Userscript requests: admission and its limits, download names, redirect
// addresses, and whole requests against local servers on 127.0.0.1 (the
// redirect chain, credentials across origins, size caps, downloads).
#include "userscripts/gm_request.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::userscripts {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace fs = std::filesystem;

// A loopback port that nothing listens on: bound once, then closed.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-filled, so the port is 0 and the kernel picks a free one. getsockname then reads back
  // which port that was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  // The port is stored in network byte order and has to be turned round before it goes into an
  // address text.
  return ntohs(a.sin_port);
}

// The @connect list most tests admit with: the loopback address and nothing else, so "localhost"
// is already outside it.
const std::vector<std::string> kLocal = {"127.0.0.1"};

// --- admission --------------------------------------------------------------------

TEST(GmAdmit, ChecksInOrderAndFillsTheRequest) {
  // One row per admission rule. An empty refusal means the request must be let in; otherwise the
  // text must match exactly, which also shows which check stopped it.
  struct Case {
    const char* what;
    GmKind kind;
    json message;
    std::string refusal;  // empty: admitted
  };
  const std::string big(kGmMaxBodyBytes, 'x');
  // A message without a url fails the same scheme check as ftp. In the userinfo row the real host
  // is what follows the @, other.test, so the allowed address before it does not help. A header
  // whose value is not a string passes here and is left out when the request is sent.
  const std::vector<Case> cases = {
      {"ftp address", GmKind::xhr, {{"url", "ftp://127.0.0.1/a"}}, std::string(gm_text::scheme)},
      {"upper-case scheme", GmKind::xhr, {{"url", "HTTP://127.0.0.1/"}}, std::string(gm_text::scheme)},
      {"https without host", GmKind::xhr, {{"url", "https://"}}, std::string(gm_text::scheme)},
      {"no url", GmKind::download, json::object(), std::string(gm_text::scheme)},
      {"host outside @connect", GmKind::xhr, {{"url", "http://other.test/"}}, std::string(gm_text::connect)},
      {"userinfo steering", GmKind::xhr, {{"url", "http://127.0.0.1@other.test/"}}, std::string(gm_text::connect)},
      {"page host is self", GmKind::xhr, {{"url", "https://page.test/x"}}, ""},
      {"lower-case method", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"method", "get"}}, ""},
      {"TRACE", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"method", "TRACE"}}, std::string(gm_text::method)},
      {"body of exactly 10 MiB", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"method", "POST"}, {"data", big}}, ""},
      {"body one byte over", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"method", "POST"}, {"data", big + "x"}},
       std::string(gm_text::body_size)},
      {"CR LF in a value", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"headers", {{"X-A", "1\r\nX-Evil: 1"}}}},
       std::string(gm_text::header)},
      {"LF in a download's header", GmKind::download, {{"url", "http://127.0.0.1/"}, {"headers", {{"X-A", "1\nB"}}}},
       std::string(gm_text::header)},
      {"CR LF in a name", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"headers", {{"X-A: 1\r\nX-Evil", "1"}}}},
       std::string(gm_text::header)},
      {"space in a name", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"headers", {{"X A", "1"}}}},
       std::string(gm_text::header)},
      {"number value (not sent)", GmKind::xhr, {{"url", "http://127.0.0.1/"}, {"headers", {{"X-N", 5}}}}, ""},
  };
  for (const auto& c : cases) {
    // Fresh limits for each row, so the in-flight count below speaks of this one call alone.
    GmLimits limits;
    auto r = gm_admit(limits, c.kind, 1, "s", {"127.0.0.1", "self"}, "page.test", c.message);
    if (c.refusal.empty()) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
      // Admission takes a slot in the same call. Whoever holds the admitted request has to see
      // that it is released, which gm_request_job does at its end.
      EXPECT_EQ(limits.in_flight(1, "s"), 1) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error(), c.refusal) << c.what;
      // A refusal keeps no slot.
      EXPECT_EQ(limits.in_flight(1, "s"), 0) << c.what;
    }
  }
}

TEST(GmAdmit, FillsTheRequestFromTheMessage) {
  GmLimits limits;
  auto x = gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "127.0.0.1",
                    {{"url", "http://127.0.0.1/a"}, {"method", "patch"}, {"data", "d"}, {"responseType", "blob"},
                     {"user", "u"}, {"password", "p"}, {"cookies", true}, {"timeout", 2500},
                     {"headers", {{"X-A", "1"}}}});
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->method, "PATCH");
  EXPECT_EQ(x->data, "d");
  EXPECT_EQ(x->response_type, "blob");
  EXPECT_EQ(x->user, "u");
  EXPECT_EQ(x->password, "p");
  EXPECT_TRUE(x->send_cookies);
  // 2500 ms is 2.5 seconds and is rounded up, so a page does not get less time than it asked for.
  EXPECT_EQ(x->timeout_secs, 3u);
  EXPECT_EQ(x->headers, json({{"X-A", "1"}}));
  // The list and the page host travel with the request because redirect targets are checked
  // against them later, long after admission.
  EXPECT_EQ(x->connects, kLocal);
  EXPECT_EQ(x->page_host, "127.0.0.1");

  // A download is always a plain GET with the long time limit.
  auto d = gm_admit(limits, GmKind::download, 1, "s", kLocal, "127.0.0.1",
                    {{"url", "http://127.0.0.1/f"}, {"method", "POST"}, {"data", "d"}, {"headers", "not an object"}});
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->method, "GET");
  EXPECT_TRUE(d->data.empty());
  EXPECT_EQ(d->timeout_secs, 120u);
  // Headers that are not an object are replaced by an empty object; the request is still admitted.
  EXPECT_EQ(d->headers, json::object());
}

TEST(GmAdmit, ReqIdMustBeAText) {
  // Only a non-empty string counts as an id. A number is not converted, so 5 gives no id rather
  // than "5".
  EXPECT_EQ(gm_req_id({{"reqId", "x1"}}), "x1");
  EXPECT_EQ(gm_req_id({{"reqId", ""}}), std::nullopt);
  EXPECT_EQ(gm_req_id({{"reqId", 5}}), std::nullopt);
  EXPECT_EQ(gm_req_id(json::object()), std::nullopt);
}

TEST(GmAdmit, PageTimeoutInMillisecondsBecomesWholeSeconds) {
  // Zero, negative, missing or non-number values give the default of 30 seconds. Others are
  // rounded up and capped at 120: 1001 ms becomes 2 seconds, and 600000 ms, ten minutes, becomes
  // 120.
  const std::vector<std::pair<json, std::uint64_t>> cases = {
      {json(), 30}, {0, 30}, {-5, 30}, {"5000", 30}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2},
      {2500.5, 3}, {120000, 120}, {600000, 120}};
  for (const auto& [ms, secs] : cases) EXPECT_EQ(gm_timeout_secs(ms), secs) << ms.dump();
}

TEST(GmLimits, RateIs120AMinutePerTabAndScript) {
  auto now = GmLimits::Clock::time_point{} + std::chrono::hours(1);
  // The clock is injected and reads `now` by reference, so the test moves time by changing the
  // variable instead of sleeping.
  GmLimits limits([&] { return now; });
  const json m = {{"url", "http://127.0.0.1/"}};
  // 120 calls, 100 ms apart, end 12 seconds after the first, so they are together in one 60-second
  // window and the next one is refused.
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(limits.rate_allow(1, "s")) << i;
    now += std::chrono::milliseconds(100);
  }
  auto refused = gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "", m);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), gm_text::rate);
  // Other tabs and scripts keep their own counts.
  EXPECT_TRUE(limits.rate_allow(2, "s"));
  EXPECT_TRUE(limits.rate_allow(1, "t"));
  // The oldest time turns 60 seconds old: one more may go.
  now = GmLimits::Clock::time_point{} + std::chrono::hours(1) + std::chrono::seconds(60);
  // At 60 seconds the call made at 0 s drops out of the window, while the one made at 0.1 s is
  // still inside, so exactly one place is free. It also shows that the refused attempt at 12 s was
  // not counted, or the window would still be full.
  EXPECT_TRUE(limits.rate_allow(1, "s"));
  EXPECT_FALSE(limits.rate_allow(1, "s"));
  // An ftp address is refused before the rate is even looked at.
  EXPECT_EQ(gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "", {{"url", "ftp://x/"}}).error(), gm_text::scheme);
}

TEST(GmLimits, SixInFlightPerTabAndScript) {
  GmLimits limits;
  const json m = {{"url", "http://127.0.0.1/"}};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "", m).has_value()) << i;
  // A download draws on the same six slots as an xhr; the kind makes no difference to the count.
  auto seventh = gm_admit(limits, GmKind::download, 1, "s", kLocal, "", m);
  ASSERT_FALSE(seventh.has_value());
  EXPECT_EQ(seventh.error(), gm_text::in_flight);
  EXPECT_TRUE(gm_admit(limits, GmKind::xhr, 2, "s", kLocal, "", m).has_value());
  EXPECT_TRUE(gm_admit(limits, GmKind::xhr, 1, "t", kLocal, "", m).has_value());
  // A refused method gives its slot back at once.
  limits.release(1, "s");
  // Five are running at this point. The TRACE request takes the sixth slot, fails the method check
  // and hands it back, so the count returns to five and a good request can still follow.
  EXPECT_EQ(gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "", {{"url", "http://127.0.0.1/"}, {"method", "TRACE"}})
                .error(),
            gm_text::method);
  EXPECT_EQ(limits.in_flight(1, "s"), 5);
  EXPECT_TRUE(gm_admit(limits, GmKind::xhr, 1, "s", kLocal, "", m).has_value());
  // Releases never go below zero.
  for (int i = 0; i < 10; ++i) limits.release(3, "s");
  EXPECT_EQ(limits.in_flight(3, "s"), 0);
  // If ten spare releases had taken the count to -10, this acquire would leave it at -9 and far
  // more than six requests could run at once.
  EXPECT_TRUE(limits.acquire(3, "s"));
  EXPECT_EQ(limits.in_flight(3, "s"), 1);
}

// --- names, addresses, lengths ------------------------------------------------------------

TEST(GmDownloadName, IsSafeAndPlain) {
  // Five letters of two bytes each become five underscores in the table below: replacement goes by
  // character, not by byte.
  const std::string cyrillic = "\xD0\xBE\xD1\x82\xD1\x87\xD0\xB5\xD1\x82";  // five letters
  const std::string long_name(200, 'a');
  // Columns are the wanted name, the address and the result. Without a name, the part after the
  // last slash of the address is used, query included. Odd characters turn into underscores, dots
  // and spaces at the ends are trimmed, and a name without a dot gets .bin. So "../../etc/passwd"
  // first becomes ".._.._etc_passwd" and then loses its leading dots. The cut to 120 characters
  // comes before .bin is added, giving 124.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"", "https://h.test/files/report", "report.bin"},
      {"", "https://h.test/", "download.bin"},
      {"", "https://h.test/a b?c=1", "a b_c_1.bin"},
      {"", "no-slash", "no-slash.bin"},
      {"..hidden.", "https://h.test/x", "hidden.bin"},
      {"data.tar.gz", "https://h.test/x", "data.tar.gz"},
      {cyrillic + ".pdf", "https://h.test/x", "_____.pdf"},
      {long_name, "https://h.test/x", std::string(120, 'a') + ".bin"},
      {"  spaced.txt  ", "https://h.test/x", "spaced.txt"},
      // Nothing steers the file out of its folder.
      {"../../etc/passwd", "https://h.test/x", "_.._etc_passwd"},
      {"/abs/path.txt", "https://h.test/x", "_abs_path.txt"},
      {"..", "https://h.test/x", "download.bin"},
      {". . .", "https://h.test/x", "download.bin"},
      {"a\\b.txt", "https://h.test/x", "a_b.txt"},
      {"x\n.sh", "https://h.test/x", "x_.sh"},
  };
  for (const auto& [name, url, expected] : cases) EXPECT_EQ(gm_download_name(name, url), expected) << name << " " << url;
}

TEST(GmDownloadName, TakenNamesGetANumber) {
  TempDir dir;
  EXPECT_EQ(gm_download_target(dir.path(), "report.bin"), dir.path() / "report.bin");
  testing::write_file(dir.path() / "report.bin", "x");
  EXPECT_EQ(gm_download_target(dir.path(), "report.bin"), dir.path() / "report (1).bin");
  testing::write_file(dir.path() / "report (1).bin", "x");
  // A folder of that name counts as taken too, so the search goes on to (3).
  fs::create_directory(dir.path() / "report (2).bin");
  EXPECT_EQ(gm_download_target(dir.path(), "report.bin"), dir.path() / "report (3).bin");
  testing::write_file(dir.path() / "a.tar.gz", "x");
  // The number goes before the last extension only, so .tar stays in the stem.
  EXPECT_EQ(gm_download_target(dir.path(), "a.tar.gz"), dir.path() / "a.tar (1).gz");
  // Every numbered name taken: none is replaced.
  testing::write_file(dir.path() / "full.bin", "x");
  // Takes up (1) to (999) besides the plain name, 1000 names in total. With none left the result
  // is empty, and the caller gets no path to write to.
  for (int n = 1; n <= 999; ++n) testing::write_file(dir.path() / ("full (" + std::to_string(n) + ").bin"), "x");
  EXPECT_EQ(gm_download_target(dir.path(), "full.bin"), std::nullopt);
}

TEST(GmRedirect, TargetsResolveAsPlainText) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"https://o.test/a/b?x=1", "next", "https://o.test/a/next"},
      {"https://o.test/a/b?x=1", "/p", "https://o.test/p"},
      {"https://o.test/a/b?x=1", "//h.test/p", "https://h.test/p"},
      {"http://o.test/a/b", "//h.test/p", "http://h.test/p"},
      {"https://o.test/a/b", "https://h.test/p#frag", "https://h.test/p"},
      {"https://o.test/a?u=/x", "next", "https://o.test/a?u=/next"},
      {"https://o.test", "next", "https://o.test/next"},
      {"https://o.test/a/b", "HTTPS://h.test/p", "https://o.test/a/HTTPS://h.test/p"},
      {"https://o.test/a/b", "../c", "https://o.test/a/../c"},
  };
  for (const auto& [current, location, target] : cases)
    EXPECT_EQ(gm_redirect_target(current, location), target) << current << " + " << location;
}

TEST(GmRedirect, ContentLengthReadsOnlyPlainNumbers) {
  // Text that is not a plain number gives 0, the same as a real length of 0, so a reader can't
  // tell the two apart. The largest 64-bit value is still read, and one more gives 0 instead of
  // wrapping round.
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"123", 123}, {"+7", 7}, {"0", 0}, {"", 0}, {"-5", 0}, {"12a", 0}, {"+", 0},
      {"18446744073709551615", 18446744073709551615ULL}, {"18446744073709551616", 0}};
  for (const auto& [text, n] : cases) EXPECT_EQ(gm_content_length(text), n) << text;
}

// --- whole requests against local servers ---------------------------------------------------

// A server on 127.0.0.1 that records what reached it.
struct Site {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  // Guards `seen`: handlers add to it on the server's threads while the test reads it on its own.
  std::mutex mutex;
  // Request headers in order of arrival. Only routes that call record() add to it; /hop, /size and
  // /slow, for example, leave no trace here or in hits().
  std::vector<httplib::Headers> seen;
  std::string host;

  explicit Site(std::string on = "127.0.0.1") : host(std::move(on)) {
    server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("echo", "text/plain");
    });
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("got " + req.body, "text/plain");
    });
    // /hop/n/k redirects to k+1 until k reaches n, so /hop/5/0 makes five redirects and then
    // answers "end 5".
    server.Get(R"(/hop/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]), k = std::stoi(req.matches[2]);
      if (k < n) {
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n) + "/" + std::to_string(k + 1));
        return;
      }
      res.set_content("end " + std::to_string(k), "text/plain");
    });
    // A status in the 3xx range with no Location header, for the redirect code to stumble on.
    server.Get("/notmod", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    server.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoull(req.matches[1]), 'a'), "application/octet-stream");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain; charset=utf-8");
    });
    server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      // The length is given because the second byte is zero and would end a C string. The first
      // byte, 0xff, is not valid UTF-8 anywhere.
      res.set_content(std::string("\xff\x00\x01", 3), "application/octet-stream");
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Sends one byte per call, with the offset counting the bytes sent so far. The second and
      // third bytes each wait 300 ms, so the body takes at least 600 ms in total and has no
      // Content-Length.
      res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 3) {
          sink.done();
          return true;
        }
        if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sink.write("x", 1);
        return true;
      });
    });
    // An answer that never ends, until the client goes away; not a text
    // type, so the server writes each piece at once instead of gathering
    // it into a compressed stream.
    server.Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_chunked_content_provider(
          "application/octet-stream",
          [](std::size_t, httplib::DataSink& sink) {
            const std::string chunk(1024, 'x');
            // A failed write means the client is gone. Returning false ends the stream, and the
            // callback below then runs with success set to false.
            if (!sink.write(chunk.data(), chunk.size())) return false;
            // 1 KiB every 20 ms is at most 50 KiB a second. The 50 MiB cap is about 17 minutes
            // away at that pace, so it can't be what ends the transfer in the abort test.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
          },
          // Ended before its end: the client went away.
          [this](bool success) {
            if (!success) endless_closed = true;
          });
    });
    // The port is fixed before the thread starts, so url() works as soon as the constructor
    // returns.
    port = server.bind_to_any_port(host);
    thread = testing::serve_in_background(server);
  }
  ~Site() {
    // The order matters: stop() lets the serving thread finish, join() waits for it, and only then
    // are the members its handlers use destroyed.
    server.stop();
    thread.join();
  }
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    seen.push_back(req.headers);
  }
  std::size_t hits() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
  // Returns a copy made under the lock, since a reference could be left dangling by the next
  // push_back. With nothing recorded it gives empty headers.
  httplib::Headers last() {
    std::lock_guard lock(mutex);
    return seen.empty() ? httplib::Headers{} : seen.back();
  }
  std::string url(const std::string& path) const { return "http://" + host + ":" + std::to_string(port) + path; }
  // Set from a server thread when /endless is cut short and polled from the test thread, hence
  // atomic.
  std::atomic<bool> endless_closed{false};
};

// Waits for `done` with a generous limit.
template <typename F>
bool within(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so something that came true during the last sleep
  // still counts. The limit is reached only on failure; a passing test goes on within about 10 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The events one request posted to the page, in order.
struct Outcome {
  std::vector<json> events;
  // Needs at least one event, because back() on an empty vector is undefined.
  const json& last() const { return events.back(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["event"].get<std::string>());
    return out;
  }
};

// Runs whole requests as tab 7 and script "s". admit() takes a slot under that pair and run()
// expects it back under the same pair, so the two must keep using the same values.
class GmRun : public ::testing::Test {
 protected:
  Site site;
  std::shared_ptr<GmLimits> limits = std::make_shared<GmLimits>();

  GmRequest admit(const json& message, GmKind kind = GmKind::xhr) {
    auto r = gm_admit(*limits, kind, 7, "s", kLocal, "127.0.0.1", message);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    // On a refusal the test is already marked as failed above; an empty request is returned so
    // that value() does not throw here.
    return r.value_or(GmRequest{});
  }
  Outcome run(GmRequest request, std::optional<fs::path> target = std::nullopt,
              std::function<std::optional<std::string>(const std::string&)> cookies_for = {}) {
    // Captured by reference in the callback below. That works because gm_request_job is called
    // directly and returns once the request has ended.
    Outcome out;
    GmJob job;
    job.request = std::move(request);
    job.req_id = "r1";
    job.target = std::move(target);
    job.post = [&out](const json& e) {
      // Every event must be writable as the page gets it.
      EXPECT_NO_THROW((void)e.dump()) << e["event"];
      out.events.push_back(e);
    };
    job.cookies_for = std::move(cookies_for);
    gm_request_job(std::move(job), limits, 7, "s");
    // Checked for every request that goes through run(), failed ones included.
    EXPECT_EQ(limits->in_flight(7, "s"), 0) << "the slot goes back when the request ends";
    return out;
  }
};

TEST_F(GmRun, AnXhrGetsHeadersThenTheBody) {
  auto out = run(admit({{"url", site.url("/echo")}, {"headers", {{"X-Ok", "yes"}}}}));
  ASSERT_EQ(out.names(), (std::vector<std::string>{"headers", "load"}));
  const json& head = out.events[0];
  EXPECT_EQ(head["type"], "xhr");
  EXPECT_EQ(head["reqId"], "r1");
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["statusText"], "OK");
  // Header names reach the page in lower case, whatever the server wrote.
  EXPECT_EQ(head["headers"]["content-type"], "text/plain");
  EXPECT_EQ(head["finalUrl"], site.url("/echo"));
  const json& load = out.last();
  EXPECT_EQ(load["text"], "echo");
  // A text answer fills `text` and leaves `b64` empty; for the binary types it is the other way
  // round.
  EXPECT_EQ(load["b64"], "");
  EXPECT_EQ(load["contentType"], "text/plain");
  // The script set no User-Agent, so the default one is sent.
  EXPECT_EQ(site.last().find("User-Agent")->second, kGmUserAgent);
  EXPECT_EQ(site.last().find("X-Ok")->second, "yes");
}

TEST_F(GmRun, MethodsBodiesAndResponseTypes) {
  auto post = run(admit({{"url", site.url("/echo")}, {"method", "post"}, {"data", "hi"}}));
  EXPECT_EQ(post.last()["text"], "got hi");

  struct Case {
    const char* type;
    const char* text;
    const char* b64;
  };
  // The bytes ff 00 01 are "/wAB" in base64. As text, the invalid ff becomes the three-byte
  // replacement character, which makes five bytes. The type is compared with case, so
  // "ArrayBuffer" is not a binary type and gets text.
  for (const Case& c : {Case{"blob", "", "/wAB"}, Case{"arraybuffer", "", "/wAB"},
                        Case{"ArrayBuffer", "\xEF\xBF\xBD\x00\x01", ""}, Case{"json", "\xEF\xBF\xBD\x00\x01", ""}}) {
    auto out = run(admit({{"url", site.url("/bytes")}, {"responseType", c.type}}));
    // The text holds a zero byte, so its length of 5 is given by hand; built from the pointer
    // alone, the string would stop after three bytes.
    EXPECT_EQ(out.last()["text"], std::string(c.text, std::string_view(c.text).empty() ? 0 : 5)) << c.type;
    EXPECT_EQ(out.last()["b64"], c.b64) << c.type;
  }

  // A 404 is an answer like any other for an xhr.
  auto missing = run(admit({{"url", site.url("/missing")}}));
  ASSERT_EQ(missing.names(), (std::vector<std::string>{"headers", "load"}));
  EXPECT_EQ(missing.last()["status"], 404);
  EXPECT_EQ(missing.last()["text"], "nope");
}

TEST_F(GmRun, ScriptHeadersThatCouldLieAreNotSent) {
  // Host, Cookie and Content-Length are dropped in any letter case, and a number value is not
  // sent. The User-Agent, by contrast, may be set by the script.
  auto out = run(admit({{"url", site.url("/echo")},
                        {"user", "u"},
                        {"password", "p"},
                        {"headers",
                         {{"HOST", "evil.test"},
                          {"Cookie", "stolen=1"},
                          {"content-length", "99"},
                          {"X-Num", 5},
                          {"Authorization", "Bearer replaced"},
                          {"authorization", "Bearer beside"},
                          {"User-Agent", "mine"}}}}));
  ASSERT_EQ(out.last()["event"], "load") << out.last().dump();
  const auto h = site.last();
  EXPECT_EQ(h.find("Host")->second, "127.0.0.1:" + std::to_string(site.port));
  EXPECT_EQ(h.count("Cookie"), 0u);
  EXPECT_EQ(h.count("X-Num"), 0u);
  EXPECT_EQ(h.find("User-Agent")->second, "mine");
  std::vector<std::string> auth;
  for (auto [it, end] = h.equal_range("Authorization"); it != end; ++it) auth.push_back(it->second);
  std::sort(auth.begin(), auth.end());
  // "dTpw" is "u:p" in base64. The header made from user and password takes the place of the one
  // spelled exactly "Authorization", while the lower-case spelling is a separate key and goes out
  // beside it. The values are sorted first so that their order on the wire does not matter.
  EXPECT_EQ(auth, (std::vector<std::string>{"Basic dTpw", "Bearer beside"}));

  // A password without a user sends no Authorization.
  (void)run(admit({{"url", site.url("/echo")}, {"password", "p"}}));
  EXPECT_EQ(site.last().count("Authorization"), 0u);
}

TEST_F(GmRun, RedirectChain) {
  struct Case {
    const char* path;
    const char* event;
    const char* error;
  };
  // Five redirects are followed and the sixth is an error. A 304 is handled as a redirect too, so
  // without a Location it fails instead of loading.
  for (const Case& c : {Case{"/hop/5/0", "load", ""}, Case{"/hop/6/0", "error", "слишком много редиректов"},
                        Case{"/notmod", "error", "редирект без Location"}}) {
    auto out = run(admit({{"url", site.url(c.path)}}));
    EXPECT_EQ(out.last()["event"], c.event) << c.path << out.last().dump();
    if (std::string_view(c.error).empty()) {
      EXPECT_EQ(out.last()["finalUrl"], site.url("/hop/5/5"));
      EXPECT_EQ(out.last()["text"], "end 5");
      EXPECT_EQ(out.names(), (std::vector<std::string>{"headers", "load"})) << "no headers of a redirect reach the page";
    } else {
      EXPECT_EQ(out.last()["error"], c.error) << c.path;
    }
  }
}

TEST_F(GmRun, ARedirectOutsideConnectSendsNothingThere) {
  // Runs on the same machine but is addressed as localhost, which is not on the list. The check is
  // on the host as written, not on the address it resolves to.
  Site other;
  site.server.Get("/away", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://localhost:" + std::to_string(other.port) + "/echo");
  });
  auto out = run(admit({{"url", site.url("/away")}}));
  EXPECT_EQ(out.last()["error"], "редирект на домен вне @connect");
  // The refusal comes before any connection, so the other server sees nothing.
  EXPECT_EQ(other.hits(), 0u);
}

TEST_F(GmRun, CredentialsStayWithTheirOrigin) {
  Site other;  // the same host on another port: another origin
  site.server.Get("/same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
  site.server.Get("/cross", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other.url("/echo"));
  });
  const json message = {{"url", site.url("/same")},
                        {"user", "u"},
                        {"password", "p"},
                        {"cookies", true},
                        {"headers", {{"authorization", "Bearer t"}, {"X-Keep", "1"}}}};
  // Sets the cookie by hand after admission. It belongs to the first address only; later addresses
  // ask the reader given to run().
  auto with_cookie = [&](json m) {
    GmRequest r = admit(m);
    r.cookie = "sid=1";
    return r;
  };
  // Puts the address it was asked about into the cookie, so a test can read from the Cookie header
  // which lookup produced it.
  auto reader = [](const std::string& url) -> std::optional<std::string> { return "for=" + url; };

  auto same = run(with_cookie(message), std::nullopt, reader);
  ASSERT_EQ(same.last()["event"], "load") << same.last().dump();
  auto h = site.last();
  EXPECT_EQ(h.find("Cookie")->second, "for=" + site.url("/echo")) << "a path of its own may have cookies of its own";
  // Both survive a redirect within the origin: the Basic one from user and password, and the
  // script's own lower-case header.
  EXPECT_EQ(h.count("Authorization"), 2u);

  json cross = message;
  cross["url"] = site.url("/cross");
  auto moved = run(with_cookie(cross), std::nullopt, reader);
  ASSERT_EQ(moved.last()["event"], "load") << moved.last().dump();
  EXPECT_EQ(moved.last()["finalUrl"], other.url("/echo"));
  h = other.last();
  // Another port is another origin, so both Authorization headers are dropped, while the harmless
  // X-Keep below still goes along.
  EXPECT_EQ(h.count("Authorization"), 0u);
  EXPECT_EQ(h.find("Cookie")->second, "for=" + other.url("/echo")) << "cookies are read again for the new address";
  EXPECT_EQ(h.find("X-Keep")->second, "1");

  // Without a cookie source, or with cookies not allowed, nothing goes
  // to another origin; the same origin keeps the first address's.
  (void)run(with_cookie(cross));
  EXPECT_EQ(other.last().count("Cookie"), 0u);
  (void)run(with_cookie(message));
  // Same origin and no reader: the cookie set for the first address is kept for the second.
  EXPECT_EQ(site.last().find("Cookie")->second, "sid=1");
  json plain = cross;
  // The reader is passed this time, yet nothing is sent, because the script did not ask for
  // cookies.
  plain["cookies"] = false;
  (void)run(with_cookie(plain), std::nullopt, reader);
  EXPECT_EQ(other.last().count("Cookie"), 0u);
}

// A chain from one host to another and back: each address carries the
// cookies its own store gives, asked for when the redirect lands there,
// and a host with none gets no Cookie header at all.
TEST_F(GmRun, EveryRedirectCarriesTheCookiesOfWhereItLands) {
  // Cookies are looked up by host here, so a second host is needed and not just a second port.
  Site second("127.0.0.2");
  site.server.Get("/out", [&](const httplib::Request& req, httplib::Response& res) {
    site.record(req);
    res.set_redirect(second.url("/back"));
  });
  second.server.Get("/back", [&](const httplib::Request& req, httplib::Response& res) {
    second.record(req);
    res.set_redirect(site.url("/echo"));
  });
  std::mutex asked_mutex;
  std::vector<std::string> asked;
  auto jar = [&](std::map<std::string, std::string> by_host) {
    // The map is captured by copy because the parameter is gone once jar() returns. The list of
    // asked addresses and its mutex live in the test and can be captured by reference.
    return [&, by_host](const std::string& url) -> std::optional<std::string> {
      std::lock_guard lock(asked_mutex);
      // Noted before the lookup, so an address whose host has no cookies is listed too.
      asked.push_back(url);
      auto it = by_host.find(url_host(url));
      if (it == by_host.end()) return std::nullopt;
      return it->second;
    };
  };
  auto request = [&] {
    GmRequest r = admit({{"url", site.url("/out")}, {"cookies", true}});
    r.connects = {"127.0.0.1", "127.0.0.2"};
    r.cookie = "first=1";
    return r;
  };
  // Tells a missing Cookie header apart from one that is present but empty.
  const auto cookie_of = [](const httplib::Headers& h) {
    auto it = h.find("Cookie");
    return it == h.end() ? std::string("(none)") : it->second;
  };

  auto out = run(request(), std::nullopt, jar({{"127.0.0.1", "a=1"}, {"127.0.0.2", "b=2"}}));
  ASSERT_EQ(out.last()["event"], "load") << out.last().dump();
  EXPECT_EQ(out.last()["finalUrl"], site.url("/echo"));
  ASSERT_EQ(site.hits(), 2u);
  EXPECT_EQ(cookie_of(site.seen[0]), "first=1");
  EXPECT_EQ(cookie_of(second.last()), "b=2");
  EXPECT_EQ(cookie_of(site.seen[1]), "a=1");
  // The first address is not in the list: its cookie came with the request, and the source is
  // asked only where a redirect lands.
  EXPECT_EQ(asked, (std::vector<std::string>{second.url("/back"), site.url("/echo")}));

  auto bare = run(request(), std::nullopt, jar({{"127.0.0.1", "a=1"}}));
  ASSERT_EQ(bare.last()["event"], "load") << bare.last().dump();
  EXPECT_EQ(cookie_of(second.last()), "(none)") << "no cookie of one site goes to another";
  // The host without cookies in the middle does not stop the lookup for the last address.
  EXPECT_EQ(cookie_of(site.last()), "a=1");
}

// The page's abort stops the transfer: an endless answer ends with the
// abort's error and its server sees the connection closed; a request
// aborted before it starts never leaves.
TEST_F(GmRun, AnAbortStopsTheTransfer) {
  // Shared with the job, which watches it while the transfer runs on another thread.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::mutex events_mutex;
  std::vector<json> events;
  GmJob job;
  job.request = admit({{"url", site.url("/endless")}});
  job.req_id = "r1";
  job.aborted = flag;
  job.post = [&](const json& e) {
    // The job posts from the worker thread while the test looks through the same vector, so both
    // sides take the lock.
    std::lock_guard lock(events_mutex);
    events.push_back(e);
  };
  const auto has = [&](const char* name) {
    std::lock_guard lock(events_mutex);
    return std::ranges::any_of(events, [&](const json& e) { return e["event"] == name; });
  };
  std::thread worker(gm_request_job, std::move(job), limits, 7, "s");
  // Waits for the headers so that the abort falls in the middle of the body, not before the
  // connection.
  const bool answered = within([&] { return has("headers"); });
  flag->store(true);
  const bool ended = within([&] { return has("error") || has("load"); });
  // The join comes before the ASSERT lines on purpose: a failing ASSERT leaves the function, and
  // destroying a thread that is still joinable would end the process.
  worker.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(ended);
  EXPECT_EQ(events.back()["error"], "запрос прерван") << events.back().dump();
  // The server learns of the closed connection when a later write fails, so the flag is polled
  // rather than read once.
  EXPECT_TRUE(within([&] { return site.endless_closed.load(); })) << "the server sees the connection go";
  EXPECT_EQ(limits->in_flight(7, "s"), 0);

  const std::size_t hits = site.hits();
  GmJob early;
  early.request = admit({{"url", site.url("/echo")}});
  early.req_id = "r2";
  // Already set when the job starts: the page gets the same abort error, and the server's hit
  // count must not move.
  early.aborted = std::make_shared<std::atomic<bool>>(true);
  json last;
  early.post = [&](const json& e) { last = e; };
  gm_request_job(std::move(early), limits, 7, "s");
  EXPECT_EQ(last["error"], "запрос прерван");
  EXPECT_EQ(site.hits(), hits);
}

// Only the page and script that started a request, naming its id, stop it.
TEST(GmAborts, OnlyTheStartersRequestStops) {
  GmAborts aborts;
  const GmView page{3, false};
  // begin() registers the request and hands out the flag that abort() later sets.
  auto flag = aborts.begin(page, "s", "x1");
  // Each of these calls changes one part of the key: the view's second field, its first field, the
  // script, the id. One difference is enough to find nothing and leave the flag alone.
  EXPECT_FALSE(aborts.abort({3, true}, "s", "x1"));
  EXPECT_FALSE(aborts.abort({4, false}, "s", "x1"));
  EXPECT_FALSE(aborts.abort(page, "other", "x1"));
  EXPECT_FALSE(aborts.abort(page, "s", "x2"));
  EXPECT_FALSE(flag->load());
  EXPECT_TRUE(aborts.abort(page, "s", "x1"));
  EXPECT_TRUE(flag->load());

  // The same id again takes the entry over; the older one's end leaves it.
  auto again = aborts.begin(page, "s", "x1");
  // end() is given the flag as well as the key. The entry now belongs to `again`, so the older
  // request's late end removes nothing; without that comparison the newer one could no longer be
  // aborted.
  aborts.end(page, "s", "x1", flag);
  EXPECT_EQ(aborts.running(), 1u);
  aborts.end(page, "s", "x1", again);
  EXPECT_EQ(aborts.running(), 0u);
  EXPECT_FALSE(aborts.abort(page, "s", "x1"));
}

TEST_F(GmRun, ResponsesUpTo50MiB) {
  // The longest time limit: 50 MiB may take a while on a busy machine.
  auto exact = run(admit({{"url", site.url("/size/" + std::to_string(kGmMaxResponseBytes))}, {"timeout", 120000}}));
  ASSERT_EQ(exact.last()["event"], "load");
  // get_ref looks at the string in place, which avoids copying 50 MiB just to read its size.
  EXPECT_EQ(exact.last()["text"].get_ref<const std::string&>().size(), kGmMaxResponseBytes);
  auto over =
      run(admit({{"url", site.url("/size/" + std::to_string(kGmMaxResponseBytes + 1))}, {"timeout", 120000}}));
  EXPECT_EQ(over.last()["error"], "ответ больше 50 МБ");
}

TEST_F(GmRun, SlowBodiesReportProgress) {
  auto out = run(admit({{"url", site.url("/slow")}}));
  ASSERT_EQ(out.last()["event"], "load");
  EXPECT_EQ(out.last()["text"], "xxx");
  // At least headers, one progress event and the load. The pauses in /slow give the job time to
  // report before the body is complete.
  ASSERT_GE(out.events.size(), 3u);
  const json& progress = out.events[out.events.size() - 2];
  EXPECT_EQ(progress["event"], "progress");
  EXPECT_GT(progress["loaded"].get<int>(), 0);
  EXPECT_EQ(progress["total"], 0) << "a chunked answer has no length";
}

TEST_F(GmRun, DownloadsGoToTheirFile) {
  TempDir dir;
  auto ok = run(admit({{"url", site.url("/size/10")}}, GmKind::download), dir.path() / "f.bin");
  ASSERT_EQ(ok.last()["event"], "load") << ok.last().dump();
  EXPECT_EQ(ok.last()["type"], "download");
  EXPECT_EQ(ok.last()["path"], (dir.path() / "f.bin").string());
  EXPECT_EQ(testing::read_file(dir.path() / "f.bin"), std::string(10, 'a'));
  // The page gets no headers event for a download, unlike for an xhr.
  for (const auto& e : ok.events) EXPECT_NE(e["event"], "headers");

  auto missing = run(admit({{"url", site.url("/missing")}}, GmKind::download), dir.path() / "m.bin");
  // For a download a 404 is an error and no file is made, whereas an xhr gets the same status as a
  // normal load.
  EXPECT_EQ(missing.last()["error"], "HTTP 404");
  EXPECT_FALSE(fs::exists(dir.path() / "m.bin"));

  auto nowhere = run(admit({{"url", site.url("/size/1")}}, GmKind::download), dir.path() / "no" / "x.bin");
  // The folder "no" does not exist and is not created, so opening the file fails and the error
  // carries its own prefix.
  EXPECT_TRUE(nowhere.last()["error"].get<std::string>().starts_with("файл: ")) << nowhere.last().dump();

  auto over = run(admit({{"url", site.url("/size/" + std::to_string(kGmMaxResponseBytes + 1))}}, GmKind::download),
                  dir.path() / "big.bin");
  EXPECT_EQ(over.last()["error"], "ответ больше 50 МБ");
  // The part written before the cap stays on disk: file_size throws when there is no file, so this
  // line also needs one to exist.
  EXPECT_LE(fs::file_size(dir.path() / "big.bin"), kGmMaxResponseBytes) << "the crossing chunk is not written";
}

TEST_F(GmRun, ARouteIsTakenNotGoneAround) {
  const int closed = closed_port();
  GmRequest r = admit({{"url", site.url("/echo")}});
  // Nothing listens on this port, so connecting to the proxy must fail.
  r.proxy = "socks5h://127.0.0.1:" + std::to_string(closed);
  auto out = run(r);
  EXPECT_TRUE(out.last()["error"].get<std::string>().starts_with("сеть: ")) << out.last().dump();
  // The site itself is up and reachable, so zero hits show that the request did not fall back to a
  // direct connection when its proxy failed.
  EXPECT_EQ(site.hits(), 0u);
}

}  // namespace
}  // namespace lumra::userscripts
