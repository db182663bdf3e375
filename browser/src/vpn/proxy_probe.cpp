/*
 * Tests whether a proxy can be reached and returns a sentence to show the user. probe_proxy
 * resolves the host itself and tries a plain TCP connection to each address, speaking no proxy
 * protocol. probe_proxy_through_bridge instead hands the host and port to a SOCKS5 server on the
 * loopback address. Both block the calling thread.
 */
#include "vpn/proxy_probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "vpn/socks/socks5_client.hpp"

namespace lumra::vpn {
namespace {

bool connects(const addrinfo& a, std::chrono::milliseconds timeout) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) return false;
  bool ok = ::connect(fd, a.ai_addr, a.ai_addrlen) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded. On a timeout
    // poll returns 0, which counts as no answer.
    ok = ::poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  ::close(fd);
  return ok;
}

std::string address_text(const addrinfo& a) {
  char host[INET6_ADDRSTRLEN] = {};
  char port[8] = {};
  // The numeric flags keep this from making a reverse DNS lookup.
  if (::getnameinfo(a.ai_addr, a.ai_addrlen, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return a.ai_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

}  // namespace

// The timeout applies to each address in turn: three silent addresses at 5 seconds each take about
// 15, plus the name lookup.
std::string probe_proxy(std::string host, const std::string& port, std::chrono::milliseconds timeout) {
  while (!host.empty() && host.front() == '[') host.erase(host.begin());
  while (!host.empty() && host.back() == ']') host.pop_back();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
    return "Не удалось разобрать адрес прокси.";
  std::string result = "Прокси не отвечает. Проверь адрес, порт и что сервер включён.";
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (connects(*a, timeout)) {
      result = "Прокси отвечает (" + address_text(*a) + ").";
      break;
    }
  }
  ::freeaddrinfo(found);
  return result;
}

std::string probe_proxy_through_bridge(std::string host, const std::string& port, std::uint16_t bridge_port,
                                       std::chrono::milliseconds timeout) {
  while (!host.empty() && host.front() == '[') host.erase(host.begin());
  while (!host.empty() && host.back() == ']') host.pop_back();
  std::uint16_t number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first non-digit, so "1080x" is caught by the end check; "70000"
  // doesn't fit 16 bits and sets ec.
  if (host.empty() || ec != std::errc() || end != port.data() + port.size() || number == 0)
    return "Не удалось разобрать адрес прокси.";
  auto tunnel = socks::socks5_connect(socks::SocketAddress::loopback_v4(bridge_port), host, number, std::nullopt,
                                      socks::Socks5ClientTimeouts{timeout, timeout});
  // Any failure gives this one text, including a bridge that is itself not listening.
  if (!tunnel) return "Прокси не отвечает через VPN. Проверь адрес, порт и что сервер включён.";
  return "Прокси отвечает (через VPN, " + host + ":" + port + ").";
}

}  // namespace lumra::vpn
