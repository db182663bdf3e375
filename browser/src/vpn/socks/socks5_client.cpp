/*
 * Performs the client side of a SOCKS5 CONNECT handshake and hands back the socket once the proxy
 * reports success. The request is built and the credentials are checked before connecting; then
 * come method negotiation, the optional password exchange, the request and its reply, in that
 * fixed order on one blocking socket. Each step reads exactly its own reply, so no byte of a later
 * step or of the tunnel is consumed early. On failure the local Socket closes its descriptor as it
 * goes out of scope.
 */
#include "vpn/socks/socks5_client.hpp"

#include <netinet/in.h>

#include <array>
#include <vector>

#include "vpn/socks/host_rules.hpp"

namespace lumra::vpn::socks {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::unexpected<IoError> fail(IoErrorKind kind, std::string message) {
  return std::unexpected(IoError{kind, std::move(message)});
}

// Lengths travel in one byte, so 255 is the ceiling; empty fields are refused as well.
bool field_fits(const std::string& text) { return !text.empty() && text.size() <= 255; }

// Callers must check field_fits first: a 300-byte text would get the length byte 44 (300 - 256)
// but still append all 300 bytes, and the proxy would misread what follows.
void append_field(Bytes& out, const std::string& text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

std::expected<Bytes, IoError> connect_request(const std::string& host, std::uint16_t port) {
  Bytes request{0x05, 0x01, 0x00};
  if (auto ip = SocketAddress::from_ip(host, port)) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(ip->data());
    if (ip->family() == AF_INET) {
      request.push_back(0x01);
      const auto* sin = reinterpret_cast<const sockaddr_in*>(raw);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
      // sin_addr is already in network order, so its bytes are copied unswapped.
      request.insert(request.end(), b, b + 4);
    } else {
      request.push_back(0x04);
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(raw);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin6->sin6_addr);
      request.insert(request.end(), b, b + 16);
    }
  } else {
    if (!field_fits(host)) return fail(IoErrorKind::invalid_input, "SOCKS5 domain length is invalid");
    request.push_back(0x03);
    append_field(request, host);
  }
  // High byte first: 443 is 0x01BB, sent as 01 then BB.
  request.push_back(static_cast<std::uint8_t>(port >> 8));
  request.push_back(static_cast<std::uint8_t>(port & 0xFF));
  return request;
}

std::expected<void, IoError> user_password_auth(const Socket& sock, const SocksCredentials& credentials) {
  // The password exchange carries its own version number, 1, not the 5 used elsewhere.
  Bytes auth{0x01};
  append_field(auth, credentials.username);
  append_field(auth, credentials.password);
  if (auto sent = sock.write_all(auth); !sent) return sent;
  std::array<std::uint8_t, 2> reply{};
  if (auto got = sock.read_exact(reply); !got) return got;
  if (reply[0] != 0x01) return fail(IoErrorKind::invalid_data, "SOCKS5 proxy returned an unknown auth version");
  if (reply[1] != 0x00) return fail(IoErrorKind::permission_denied, "SOCKS5 proxy rejected the user name or password");
  return {};
}

std::expected<void, IoError> negotiate_method(const Socket& sock, const std::optional<SocksCredentials>& credentials) {
  const Bytes greeting = credentials ? Bytes{0x05, 0x02, 0x00, 0x02} : Bytes{0x05, 0x01, 0x00};
  if (auto sent = sock.write_all(greeting); !sent) return sent;
  std::array<std::uint8_t, 2> reply{};
  if (auto got = sock.read_exact(reply); !got) return got;
  // The proxy may choose no authentication even when a password was offered; the credentials are
  // then never sent.
  if (reply[0] == 0x05 && reply[1] == 0x00) return {};
  // Method 2 counts only if it was offered, which also guarantees that credentials can be
  // dereferenced.
  if (credentials && reply[0] == 0x05 && reply[1] == 0x02) return user_password_auth(sock, *credentials);
  return fail(IoErrorKind::permission_denied,
              credentials ? "SOCKS5 proxy rejected the offered methods" : "SOCKS5 proxy rejected no-auth method");
}

std::expected<void, IoError> read_connect_reply(const Socket& sock) {
  std::array<std::uint8_t, 4> head{};
  if (auto got = sock.read_exact(head); !got) return got;
  if (head[0] != 0x05) return fail(IoErrorKind::invalid_data, "SOCKS5 proxy returned an unknown version");
  // Every non-zero code becomes connection_refused; the code itself survives only in the message.
  if (head[1] != 0x00) {
    return fail(IoErrorKind::connection_refused, "SOCKS5 proxy reply " + std::to_string(head[1]));
  }
  // Bytes still to read: the bound address plus a two-byte port, so 4 + 2 for IPv4 and 16 + 2 for
  // IPv6. A name has its length byte read first, so a 9-byte name leaves 11.
  std::size_t rest = 0;
  if (head[3] == 0x01) {
    rest = 6;
  } else if (head[3] == 0x04) {
    rest = 18;
  } else if (head[3] == 0x03) {
    std::array<std::uint8_t, 1> len{};
    if (auto got = sock.read_exact(len); !got) return got;
    rest = len[0] + 2u;
  } else {
    return fail(IoErrorKind::invalid_data, "SOCKS5 proxy returned an unknown address type");
  }
  // The bound address is not used but must be drained, or the caller would receive it as the first
  // tunnel data.
  Bytes bound(rest);
  return sock.read_exact(bound);
}

}  // namespace

std::expected<Socket, IoError> socks5_connect(const SocketAddress& proxy, std::string_view host,
                                              std::uint16_t port,
                                              const std::optional<SocksCredentials>& credentials,
                                              const Socks5ClientTimeouts& timeouts) {
  // Bad input fails before anything reaches the proxy.
  auto request = connect_request(strip_host_brackets(host), port);
  if (!request) return std::unexpected(request.error());
  if (credentials && (!field_fits(credentials->username) || !field_fits(credentials->password))) {
    return fail(IoErrorKind::invalid_input, "SOCKS5 user name or password length is invalid");
  }
  auto sock = Socket::connect_tcp(proxy, timeouts.connect);
  if (!sock) return sock;
  if (auto ok = sock->set_nodelay(true); !ok) return std::unexpected(ok.error());
  if (auto ok = sock->set_timeouts(timeouts.handshake); !ok) return std::unexpected(ok.error());
  if (auto ok = negotiate_method(*sock, credentials); !ok) return std::unexpected(ok.error());
  if (auto ok = sock->write_all(*request); !ok) return std::unexpected(ok.error());
  if (auto ok = read_connect_reply(*sock); !ok) return std::unexpected(ok.error());
  // Lifts the handshake limit so that a quiet tunnel is not cut off by it.
  if (auto ok = sock->set_timeouts(std::chrono::milliseconds(0)); !ok) return std::unexpected(ok.error());
  return sock;
}

}  // namespace lumra::vpn::socks
