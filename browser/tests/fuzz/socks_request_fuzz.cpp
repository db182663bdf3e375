// The bridge's reading of a SOCKS5 greeting and CONNECT request, over a real
// socket pair: any bytes give either nothing or a request with a non-empty
// UTF-8 host of at most 255 bytes as sent (or an address as text), and the
// answers written back are whole SOCKS5 replies.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/text.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "vpn/socks/socks_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  namespace socks = vpn::socks;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  socks::Socket page(fds[0]);
  socks::Socket bridge(fds[1]);
  if (!page.write_all(std::span(data, size)) ) return 0;
  page.shutdown_write();
  std::optional<socks::ConnectRequest> request;
  if (socks::accept_greeting(bridge)) request = socks::read_request(bridge);
  if (request) {
    fuzz::check(!request->host.empty(), "a request names a host");
    fuzz::check(request->host.size() <= 255 * 3, "a host is at most 255 bytes as sent");
    fuzz::check(base::is_valid_utf8(request->host), "a host is UTF-8");
  }
  bridge.shutdown_write();
  std::string answers;
  std::array<std::uint8_t, 64> buffer{};
  while (auto n = page.read_some(buffer)) {
    if (*n == 0) break;
    answers.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  // The greeting's answer (2 bytes), then at most one reply (10 bytes).
  fuzz::check(answers.empty() || answers.size() == 2 || answers.size() == 12, "only whole answers are written");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  using namespace std::string_literals;
  return {.seeds = {"\x05\x01\x00\x05\x01\x00\x03\x08" "a.test.x\x01\xbb"s,
                    "\x05\x02\x02\x00\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50"s,
                    "\x05\x01\x00\x05\x01\x00\x04" "0123456789abcdef\x00\x50"s,
                    "\x05\x01\x00\x05\x02\x00\x01\x01\x02\x03\x04\x00\x01"s},
          .tokens = {"\x05"s, "\x00"s, "\x01"s, "\x02"s, "\x03"s, "\x04"s, "\xff"s, "\x05\x01\x00"s, "a.test"s,
                     "\xC3\xA9"s, "\xF0\x9F\x98"s}};
}
