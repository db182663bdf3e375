/*
 * Turns a host and port into socket addresses, taking numeric hosts directly and passing names to
 * a replaceable resolver, by default getaddrinfo. The default lookup blocks its calling thread.
 */
#include "vpn/socks/resolver.hpp"

#include <netdb.h>

#include <memory>

namespace lumra::vpn::socks {
namespace {

std::expected<std::vector<SocketAddress>, IoError> getaddrinfo_lookup(const std::string& host,
                                                                      std::uint16_t port) {
  if (host.empty()) return std::unexpected(IoError{IoErrorKind::other, "empty host name"});
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    return std::unexpected(IoError{IoErrorKind::other,
                                   std::string("failed to look up address: ") + gai_strerror(rc)});
  }
  // Frees the list on every way out, including an exception from the vector.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  std::vector<SocketAddress> addresses;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    SocketAddress address(ai->ai_addr, ai->ai_addrlen);
    // No service was passed to getaddrinfo, so the port has to be filled in here.
    address.set_port(port);
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

Resolver system_resolver() { return getaddrinfo_lookup; }

std::expected<std::vector<SocketAddress>, IoError> resolve_host(const Resolver& resolver,
                                                                const std::string& host,
                                                                std::uint16_t port) {
  if (auto ip = SocketAddress::from_ip(host, port)) return std::vector<SocketAddress>{*ip};
  return resolver(host, port);
}

}  // namespace lumra::vpn::socks
