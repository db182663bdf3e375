// Admission of a userscript's network request or download: an admitted one
// goes to a web address that @connect allows, with an allowed method, a body
// within its cap, a time limit of 1 to 120 s and headers that cannot inject
// lines; it holds exactly one slot, a refused one none. A download's file
// name never leaves its folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_value.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "userscripts/gm_request.hpp"
#include "userscripts/url_match.hpp"

// The first byte chooses the kind of request and the rest is the JSON message, so an empty input
// has nothing to choose with and is left out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  namespace us = userscripts;
  if (size == 0) return 0;
  const auto kind = data[0] % 2 == 0 ? us::GmKind::xhr : us::GmKind::download;
  const auto message = json::parse_value(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!message) return 0;
  const std::vector<std::string> connects = {"self", "a.test", "*.b.test"};
  // Fresh for each run, so the count starts at nothing and the checks below can ask for exactly 0
  // or 1 slots.
  us::GmLimits limits;
  const std::string script = "s";
  // The 7 and the script name are the key under which the slot is counted; in_flight() and
  // release() below must be given the same pair.
  const auto admitted = us::gm_admit(limits, kind, 7, script, connects, "page.test", *message);
  if (!admitted) {
    fuzz::check(limits.in_flight(7, script) == 0, "a refused request holds no slot");
    return 0;
  }
  fuzz::check(limits.in_flight(7, script) == 1, "an admitted request holds one slot");
  const auto& r = *admitted;
  fuzz::check(r.url.starts_with("http://") || r.url.starts_with("https://"), "only web addresses");
  // The host is taken from the admitted address, not from the message, so the address that would
  // really be used is the one tested.
  fuzz::check(us::connect_allowed(connects, us::url_host(r.url), "page.test"), "the host is allowed by @connect");
  constexpr std::string_view kMethods[] = {"GET", "PUT", "POST", "HEAD", "PATCH", "DELETE", "OPTIONS"};
  // The comparison is exact, so a method must already be in capitals when admitted: the first seed
  // sends "post" and passes only as "POST".
  fuzz::check(std::ranges::find(kMethods, r.method) != std::end(kMethods), "an allowed method");
  fuzz::check(r.timeout_secs >= 1 && r.timeout_secs <= 120, "a time limit of 1 to 120 s");
  fuzz::check(r.data.size() <= 10 * 1024 * 1024, "a body within its cap");
  for (const auto& [name, value] : r.headers.items()) {
    // The length 4 is given because the set contains a NUL: without it the view would end there
    // and the colon would not be looked for. The same goes for the 3 below.
    fuzz::check(name.find_first_of(std::string_view("\r\n\0:", 4)) == std::string::npos, "a header name is one token");
    if (value.is_string())
      fuzz::check(value.get<std::string>().find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                  "a header value is one line");
  }
  // The slot stays taken until it is given back here; admission alone does not end it.
  limits.release(7, script);
  fuzz::check(limits.in_flight(7, script) == 0, "a release gives the slot back");
  // The type is tested before each step, so a message without a name, or with one that is not a
  // string, gives an empty name, and gm_download_name() must still find a usable one.
  const auto name_member = message->is_object() && message->contains("name") && (*message)["name"].is_string()
                               ? (*message)["name"].get<std::string>()
                               : std::string();
  const std::string file = us::gm_download_name(name_member, r.url);
  // "." and ".." contain no slash, so they need their own tests.
  fuzz::check(!file.empty() && file != "." && file != ".." && file.find('/') == std::string::npos,
              "a download's name stays in its folder");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // The first byte of a seed counts too: a space is 32, even, and gives xhr, while \x01 is odd and
  // gives download.
  return {.seeds = {R"( {"reqId":"1","url":"https://a.test/x","method":"post","data":"x","headers":{"X-A":"b"},"timeout":5000})",
                    "\x01{\"reqId\":\"2\",\"url\":\"http://c.b.test/f.zip\",\"name\":\"../f.zip\"}",
                    R"( {"url":"https://page.test/","timeout":-1,"cookies":true})"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "0", "-1", "1e300", "\"url\"", "\"method\"",
                     "\"data\"", "\"headers\"", "\"timeout\"", "\"name\"", "\"cookies\"", "\"responseType\"",
                     "https://", "http://", "ftp://", "a.test", "b.test", "page.test", "@", ":80", "\\r\\n", "\\u0000",
                     "..", "/", "get", "CONNECT", "\xFF"}};
}
