#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "vpn/socks/bridge_shared.hpp"
#include "vpn/socks/host_rules.hpp"
#include "vpn/socks/peer_owner.hpp"
#include "vpn/socks/resolver.hpp"
#include "vpn/socks/socks5_client.hpp"

namespace lumra::vpn::socks {
namespace {

constexpr std::size_t relay_buffer_size = 16'384;

struct ConnectRequest {
  std::string host;
  std::uint16_t port = 0;
};

// Every reply carries the bound address 0.0.0.0:0, never the real one.
bool send_reply(const Socket& browser, std::uint8_t rep) {
  const std::array<std::uint8_t, 10> reply{0x05, rep, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
  return browser.write_all(reply).has_value();
}

template <typename T = std::string>
std::optional<T> refuse_request(const Socket& browser, std::uint8_t rep) {
  send_reply(browser, rep);
  return std::nullopt;
}

// Greeting: only "no authentication" is ever chosen. False ends the connection.
bool accept_greeting(const Socket& browser) {
  std::array<std::uint8_t, 2> head{};
  if (!browser.read_exact(head) || head[0] != 0x05) return false;
  std::vector<std::uint8_t> methods(head[1]);
  if (!methods.empty() && !browser.read_exact(methods)) return false;
  const bool no_auth = std::ranges::find(methods, std::uint8_t{0x00}) != methods.end();
  const std::array<std::uint8_t, 2> answer{0x05, static_cast<std::uint8_t>(no_auth ? 0x00 : 0xFF)};
  return browser.write_all(answer).has_value() && no_auth;
}

std::optional<std::string> read_host(const Socket& browser, std::uint8_t atyp) {
  if (atyp == 0x01 || atyp == 0x04) {
    std::vector<std::uint8_t> raw(atyp == 0x01 ? 4 : 16);
    if (!browser.read_exact(raw)) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(atyp == 0x01 ? AF_INET : AF_INET6, raw.data(), text, sizeof(text));
    return std::string(text);
  }
  std::array<std::uint8_t, 1> len{};
  if (!browser.read_exact(len)) return std::nullopt;
  if (len[0] == 0) return refuse_request(browser, 0x01);
  std::vector<std::uint8_t> raw(len[0]);
  if (!browser.read_exact(raw)) return std::nullopt;
  return domain_text(raw);
}

// The CONNECT request; on anything else the refusal is already sent.
std::optional<ConnectRequest> read_request(const Socket& browser) {
  std::array<std::uint8_t, 4> head{};
  if (!browser.read_exact(head)) return std::nullopt;
  if (head[0] != 0x05 || head[2] != 0x00) return refuse_request<ConnectRequest>(browser, 0x01);
  if (head[1] != 0x01) return refuse_request<ConnectRequest>(browser, 0x07);  // BIND and UDP ASSOCIATE are not offered
  if (head[3] != 0x01 && head[3] != 0x03 && head[3] != 0x04) return refuse_request<ConnectRequest>(browser, 0x08);
  auto host = read_host(browser, head[3]);
  if (!host) return std::nullopt;
  std::array<std::uint8_t, 2> port{};
  if (!browser.read_exact(port)) return std::nullopt;
  return ConnectRequest{std::move(*host), static_cast<std::uint16_t>((port[0] << 8) | port[1])};
}

std::expected<Socket, IoError> connect_direct(const ConnectRequest& request, const BridgeOptions& options) {
  auto addresses = resolve_host(options.resolver, strip_host_brackets(request.host), request.port);
  if (!addresses) return std::unexpected(addresses.error());
  if (addresses->empty()) return std::unexpected(IoError{IoErrorKind::address_not_available, "no address to connect"});
  IoError last;
  for (const SocketAddress& address : *addresses) {
    auto sock = Socket::connect_tcp(address, options.connect_timeout);
    if (!sock) {
      last = sock.error();
      continue;
    }
    if (auto ok = sock->set_nodelay(true); !ok) {
      last = ok.error();
      continue;
    }
    return sock;
  }
  return std::unexpected(last);
}

std::expected<Socket, IoError> connect_upstream(const route::Upstream& upstream, const ConnectRequest& request,
                                                const BridgeOptions& options) {
  auto proxies = resolve_host(options.resolver, strip_host_brackets(upstream.host), upstream.port);
  if (!proxies) return std::unexpected(proxies.error());
  if (proxies->empty()) return std::unexpected(IoError{IoErrorKind::address_not_available, "proxy address not found"});
  const Socks5ClientTimeouts timeouts{options.connect_timeout, options.upstream_handshake_timeout};
  return socks5_connect(proxies->front(), request.host, request.port, upstream.credentials, timeouts);
}

std::expected<Socket, IoError> open_path(const ConnectRequest& request, const BridgeShared& shared) {
  const VpnRoute route = shared.current_route();
  if (std::holds_alternative<route::Blocked>(route)) {
    return std::unexpected(IoError{IoErrorKind::not_allowed, "connection not allowed"});
  }
  const BridgeOptions& options = shared.options;
  if (is_local_host(request.host) || std::holds_alternative<route::Direct>(route)) {
    return connect_direct(request, options);
  }
  const Socks5ClientTimeouts timeouts{options.connect_timeout, options.upstream_handshake_timeout};
  if (const auto* warp = std::get_if<route::Warp>(&route)) {
    return socks5_connect(SocketAddress::loopback_v4(warp->port), request.host, request.port, std::nullopt, timeouts);
  }
  if (const auto* tor = std::get_if<route::Tor>(&route)) {
    return socks5_connect(SocketAddress::loopback_v4(tor->port), request.host, request.port, std::nullopt, timeouts);
  }
  return connect_upstream(std::get<route::Upstream>(route), request, options);
}

// One direction: copies until end of stream, an error or the idle timeout,
// then shuts down the target's sending side.
void relay(const Socket& source, const Socket& target, std::atomic<std::uint64_t>& counter) {
  std::vector<std::uint8_t> buffer(relay_buffer_size);
  for (;;) {
    auto n = source.read_some(buffer);
    if (!n || *n == 0) break;
    if (!target.write_all(std::span(buffer.data(), *n))) break;
    counter.fetch_add(*n, std::memory_order_relaxed);
  }
  target.shutdown_write();
}

void relay_both(Socket browser, Socket upstream, BridgeShared& shared) {
  (void)browser.set_timeouts(shared.options.relay_idle_timeout);
  (void)upstream.set_timeouts(shared.options.relay_idle_timeout);
  auto browser_dup = browser.duplicate();
  auto upstream_dup = upstream.duplicate();
  if (!browser_dup || !upstream_dup) return;
  std::thread up;
  try {
    up = std::thread([from = std::move(*browser_dup), to = std::move(*upstream_dup), &shared]() {
      name_this_thread("lumra-vpn-up");
      relay(from, to, shared.bytes_up);
    });
  } catch (const std::system_error&) {
  }
  relay(upstream, browser, shared.bytes_down);
  if (up.joinable()) up.join();
}

bool peer_is_allowed(const Socket& browser, uid_t allowed) {
  auto owner = tcp_peer_uid(browser);
  return owner && *owner == allowed;
}

void serve(Socket browser, BridgeShared& shared) {
  // Other users' processes can reach a loopback port too; they get nothing.
  if (!peer_is_allowed(browser, shared.allowed_uid)) return browser.shutdown_both();
  (void)browser.set_nodelay(true);
  (void)browser.set_timeouts(shared.options.handshake_timeout);
  if (!browser.set_blocking(true)) return;
  if (!accept_greeting(browser)) return;
  auto request = read_request(browser);
  if (!request) return;
  auto upstream = open_path(*request, shared);
  if (!upstream) {
    send_reply(browser, socks_reply_code(upstream.error()));
    return;
  }
  if (!send_reply(browser, 0x00)) return;
  relay_both(std::move(browser), std::move(*upstream), shared);
}

}  // namespace

void socks_connection(Socket browser, std::shared_ptr<BridgeShared> shared) {
  serve(std::move(browser), *shared);
  shared->live.fetch_sub(1);
}

}  // namespace lumra::vpn::socks
