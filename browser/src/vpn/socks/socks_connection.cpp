#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "vpn/socks/bridge_shared.hpp"
#include "vpn/socks/host_rules.hpp"
#include "vpn/socks/peer_owner.hpp"
#include "vpn/socks/resolver.hpp"
#include "vpn/socks/socks5_client.hpp"
#include "vpn/socks/socks_request.hpp"

namespace lumra::vpn::socks {
namespace {

// The copy path when the kernel cannot splice: a large buffer, so a bulk
// transfer takes few wake-ups.
constexpr std::size_t relay_buffer_size = 256 * 1024;
// What one splice call moves at most; the pipe between the sockets is asked
// to hold as much.
constexpr std::size_t splice_chunk = 1024 * 1024;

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

// The kernel pipe that one direction splices through; closed with it.
struct SplicePipe {
  int read_end = -1;
  int write_end = -1;
  SplicePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
    (void)::fcntl(write_end, F_SETPIPE_SZ, static_cast<int>(splice_chunk));  // a smaller pipe only means more calls
  }
  ~SplicePipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  SplicePipe(const SplicePipe&) = delete;
  SplicePipe& operator=(const SplicePipe&) = delete;
  bool ok() const { return read_end >= 0; }
};

enum class SpliceEnd { done, unsupported };

// Moves bytes socket → pipe → socket without copying them through user
// space. The sockets' timeouts still hold (a splice from or to a socket
// waits as a read or write does). `unsupported` when the first splice is
// refused, so the caller copies instead. No SPLICE_F_MORE on the way out:
// it holds partial segments back and halves a single stream's rate.
SpliceEnd splice_relay(const Socket& source, const Socket& target, std::atomic<std::uint64_t>& counter,
                       std::atomic<std::int64_t>& last_byte) {
  SplicePipe pipe;
  if (!pipe.ok()) return SpliceEnd::unsupported;
  bool first = true;
  for (;;) {
    const ssize_t in = ::splice(source.fd(), nullptr, pipe.write_end, nullptr, splice_chunk, SPLICE_F_MOVE);
    if (in < 0 && errno == EINTR) continue;
    if (in < 0 && first && (errno == EINVAL || errno == ENOSYS)) return SpliceEnd::unsupported;
    first = false;
    if (in <= 0) return SpliceEnd::done;
    std::size_t left = static_cast<std::size_t>(in);
    while (left > 0) {
      const ssize_t out = ::splice(pipe.read_end, nullptr, target.fd(), nullptr, left, SPLICE_F_MOVE);
      if (out < 0 && errno == EINTR) continue;
      if (out <= 0) return SpliceEnd::done;
      left -= static_cast<std::size_t>(out);
      counter.fetch_add(static_cast<std::uint64_t>(out), std::memory_order_relaxed);
      last_byte.store(steady_ms(), std::memory_order_relaxed);
    }
  }
}

// One direction: moves bytes until end of stream, an error or the idle
// timeout, then shuts down the target's sending side.
void relay(const Socket& source, const Socket& target, std::atomic<std::uint64_t>& counter,
           std::atomic<std::int64_t>& last_byte) {
  // A splice into a socket the peer has closed raises SIGPIPE at this
  // thread; it is held here (and dropped with the thread) rather than end
  // the program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  (void)pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  if (splice_relay(source, target, counter, last_byte) == SpliceEnd::unsupported) {
    std::vector<std::uint8_t> buffer(relay_buffer_size);
    for (;;) {
      auto n = source.read_some(buffer);
      if (!n || *n == 0) break;
      if (!target.write_all(std::span(buffer.data(), *n))) break;
      counter.fetch_add(*n, std::memory_order_relaxed);
      last_byte.store(steady_ms(), std::memory_order_relaxed);
    }
  }
  target.shutdown_write();
}

// Takes a relay off the list before its sockets close.
class RelayTicket {
 public:
  RelayTicket(Relays& list, std::uint64_t id) : list_(list), id_(id) {}
  ~RelayTicket() { list_.remove(id_); }
  RelayTicket(const RelayTicket&) = delete;
  RelayTicket& operator=(const RelayTicket&) = delete;

 private:
  Relays& list_;
  std::uint64_t id_;
};

void relay_both(Socket browser, Socket upstream, BridgeShared& shared) {
  (void)browser.set_timeouts(shared.options.relay_idle_timeout);
  (void)upstream.set_timeouts(shared.options.relay_idle_timeout);
  auto browser_dup = browser.duplicate();
  auto upstream_dup = upstream.duplicate();
  if (!browser_dup || !upstream_dup) return;
  auto last_byte = std::make_shared<std::atomic<std::int64_t>>(steady_ms());
  const RelayTicket ticket(shared.relays, shared.relays.add(browser.fd(), upstream.fd(), last_byte));
  std::thread up;
  try {
    up = std::thread([from = std::move(*browser_dup), to = std::move(*upstream_dup), &shared, last_byte]() {
      name_this_thread("lumra-vpn-up");
      relay(from, to, shared.bytes_up, *last_byte);
    });
  } catch (const std::system_error&) {
  }
  relay(upstream, browser, shared.bytes_down, *last_byte);
  if (up.joinable()) up.join();
}

bool peer_is_allowed(const Socket& browser, uid_t allowed) {
  auto owner = tcp_peer_uid(browser);
  return owner && *owner == allowed;
}

// Takes the connection off the handshake list when the request is read, or
// at the latest before its socket closes.
class HandshakeTicket {
 public:
  HandshakeTicket(Handshakes& list, std::uint64_t id) : list_(list), id_(id) {}
  ~HandshakeTicket() { done(); }
  HandshakeTicket(const HandshakeTicket&) = delete;
  HandshakeTicket& operator=(const HandshakeTicket&) = delete;
  void done() {
    if (id_ != 0) list_.remove(std::exchange(id_, 0));
  }

 private:
  Handshakes& list_;
  std::uint64_t id_;
};

void serve(Socket browser, BridgeShared& shared, std::uint64_t handshake) {
  HandshakeTicket ticket(shared.handshakes, handshake);
  // Other users' processes can reach a loopback port too; they get nothing.
  if (!peer_is_allowed(browser, shared.allowed_uid)) return browser.shutdown_both();
  (void)browser.set_nodelay(true);
  (void)browser.set_timeouts(shared.options.handshake_timeout);
  if (!browser.set_blocking(true)) return;
  if (!accept_greeting(browser)) return;
  auto request = read_request(browser);
  ticket.done();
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

void socks_connection(Socket browser, std::shared_ptr<BridgeShared> shared, std::uint64_t handshake) {
  serve(std::move(browser), *shared, handshake);
  shared->live.fetch_sub(1);
}

}  // namespace lumra::vpn::socks
