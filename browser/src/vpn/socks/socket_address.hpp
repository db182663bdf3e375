#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::vpn::socks {

// An IPv4 or IPv6 address with a port, in the form the socket calls take.
class SocketAddress {
 public:
  SocketAddress() = default;
  SocketAddress(const sockaddr* addr, socklen_t len);

  // Only numeric addresses ("127.0.0.1", "::1"); names go through a Resolver.
  [[nodiscard]] static std::optional<SocketAddress> from_ip(std::string_view ip, std::uint16_t port);
  [[nodiscard]] static SocketAddress loopback_v4(std::uint16_t port);

  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t size() const { return size_; }
  int family() const { return storage_.ss_family; }
  std::uint16_t port() const;
  void set_port(std::uint16_t port);
  // The address without port: dotted IPv4 or compressed IPv6 text.
  std::string ip_text() const;

 private:
  sockaddr_storage storage_{};
  socklen_t size_ = 0;
};

}  // namespace lumra::vpn::socks
