/*
 * Speaks the client half of a SOCKS5 exchange over a blocking loopback socket, so a test decides
 * the exact bytes the proxy receives. A request builder returns a finished CONNECT message; the
 * connect step sends the greeting before it, and the same socket then carries payload for the echo
 * and read-to-end helpers. A failed connection throws, while later failures come back as an empty
 * or false result.
 */
#include "vpn/testing/socks_test_client.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

namespace lumra::vpn::testing {

using socks::Socket;

Socket open_client(std::uint16_t port) {
  auto sock = Socket::connect_tcp(socks::SocketAddress::loopback_v4(port), std::chrono::seconds(5));
  if (!sock) throw std::runtime_error("test client: " + sock.error().message);
  (void)sock->set_timeouts(std::chrono::seconds(5));
  return std::move(*sock);
}

namespace {
void append_port(Bytes& out, std::uint16_t port) {
  out.push_back(static_cast<std::uint8_t>(port >> 8));
  out.push_back(static_cast<std::uint8_t>(port & 0xFF));
}
}  // namespace

Bytes ipv4_request(std::string_view ip, std::uint16_t port) {
  // Version 5, CONNECT, a reserved zero and address type 1, then four address bytes. For port
  // 1080, append_port adds 4 and 56, high byte first.
  Bytes out{5, 1, 0, 1, 0, 0, 0, 0};
  inet_pton(AF_INET, std::string(ip).c_str(), out.data() + 4);
  append_port(out, port);
  return out;
}

Bytes ipv6_request(std::string_view ip, std::uint16_t port) {
  Bytes out{5, 1, 0, 4};
  out.resize(20);
  inet_pton(AF_INET6, std::string(ip).c_str(), out.data() + 4);
  append_port(out, port);
  return out;
}

Bytes domain_request(std::string_view host, std::uint16_t port) {
  Bytes out(5 + host.size());
  out[0] = 5;
  out[1] = 1;
  out[3] = 3;
  // SOCKS5 gives the name's length one byte, so host may hold at most 255 characters.
  out[4] = static_cast<std::uint8_t>(host.size());
  std::copy(host.begin(), host.end(), out.begin() + 5);
  append_port(out, port);
  return out;
}

std::optional<std::uint8_t> socks_connect(const Socket& client, const Bytes& request) {
  if (!client.write_all(Bytes{5, 1, 0})) return std::nullopt;
  std::array<std::uint8_t, 2> method{};
  if (!client.read_exact(method) || method[0] != 5 || method[1] != 0) return std::nullopt;
  if (!client.write_all(request)) return std::nullopt;
  // A reply with an IPv4 bound address is 4 + 4 + 2 = 10 bytes; reading just these leaves the
  // stream at the first payload byte.
  std::array<std::uint8_t, 10> reply{};
  if (!client.read_exact(reply)) return std::nullopt;
  return reply[1];
}

Bytes read_to_end(const Socket& sock) {
  Bytes out;
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    auto n = sock.read_some(buffer);
    if (!n || *n == 0) return out;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(*n));
  }
}

bool echo_round_trip(const Socket& sock, const std::string& payload) {
  if (!sock.write_all(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()))) return false;
  std::string back(payload.size(), '\0');
  if (!sock.read_exact(std::span(reinterpret_cast<std::uint8_t*>(back.data()), back.size()))) return false;
  return back == payload;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace lumra::vpn::testing
