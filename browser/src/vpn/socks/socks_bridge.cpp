#include "vpn/socks/socks_bridge.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "vpn/socks/bridge_shared.hpp"
#include "vpn/socks/socket.hpp"

namespace lumra::vpn::socks {

struct SocksBridge::Impl {
  std::shared_ptr<BridgeShared> shared;
  Socket wake;  // eventfd: wakes the accept thread when the bridge stops
  std::thread accept_thread;
};

namespace {

// Waits until a connection is waiting or the bridge is told to stop, so a
// new connection is taken at once rather than on the next poll tick.
bool wait_for_connection(const Socket& listener, const Socket& wake, int timeout_ms) {
  pollfd fds[2] = {{listener.fd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  const int rc = poll(fds, 2, timeout_ms);
  return rc > 0 && (fds[0].revents & POLLIN) != 0;
}

// How long a relay must have moved no byte before it may give its slot to
// a new connection: a tenth of what a greeting may take, so a stream that
// is moving data is never cut.
std::chrono::milliseconds relay_evict_idle(const BridgeOptions& options) { return options.handshake_timeout / 10; }

void refuse(Socket sock) {
  sock.shutdown_both();
  sock.close();
}

// Only this thread adds to the live count, so the check and the count
// cannot race with another arrival.
void hand_over(Socket sock, const std::shared_ptr<BridgeShared>& shared) {
  // Every slot taken: a connection still in its handshake gives its slot
  // up, else the relay idle longest, a busy one never. A local process
  // holding idle relays open so never keeps a page out.
  if (shared->live.load() >= shared->options.max_connections && !shared->handshakes.drop_oldest() &&
      !shared->relays.drop_idlest(relay_evict_idle(shared->options).count())) {
    refuse(std::move(sock));
    return;
  }
  shared->live.fetch_add(1);
  const int fd = sock.release();
  const std::uint64_t ticket = shared->handshakes.add(fd);
  if (shared->handshakes.size() > shared->options.max_handshakes) shared->handshakes.drop_oldest();
  try {
    std::thread([fd, shared, ticket] {
      name_this_thread("lumra-vpn-conn");
      socks_connection(Socket(fd), shared, ticket);
    }).detach();
  } catch (const std::system_error&) {
    shared->handshakes.remove(ticket);
    shared->live.fetch_sub(1);
    ::close(fd);
  }
}

void socks_accept_loop(Socket listener, Socket wake, std::shared_ptr<BridgeShared> shared) {
  const int backoff_ms = static_cast<int>(shared->options.accept_error_backoff.count());
  while (!shared->stop.load()) {
    if (!wait_for_connection(listener, wake, -1)) continue;
    auto sock = listener.accept();
    if (sock) {
      hand_over(std::move(*sock), shared);
    } else if (sock.error().kind != IoErrorKind::would_block) {
      if (shared->stop.load()) break;
      pollfd stop_fd{wake.fd(), POLLIN, 0};
      poll(&stop_fd, 1, backoff_ms);
    }
  }
}

}  // namespace

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

std::expected<std::unique_ptr<SocksBridge>, IoError> SocksBridge::start(VpnRoute route, BridgeOptions options) {
  auto listener = Socket::listen_tcp(SocketAddress::loopback_v4(0), 128);
  if (!listener) return std::unexpected(listener.error());
  auto bound = listener->local_address();
  if (!bound) return std::unexpected(bound.error());
  Socket wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return std::unexpected(io_error_from_errno(errno, "eventfd"));
  auto woken = wake.duplicate();
  if (!woken) return std::unexpected(woken.error());

  auto impl = std::make_unique<Impl>();
  impl->shared = std::make_shared<BridgeShared>(std::move(route), std::move(options));
  impl->shared->allowed_uid = impl->shared->options.allowed_peer_uid.value_or(geteuid());
  impl->wake = std::move(wake);
  try {
    impl->accept_thread = std::thread(
        [listener = std::move(*listener), woken = std::move(*woken), shared = impl->shared]() mutable {
          name_this_thread("lumra-vpn-socks");
          socks_accept_loop(std::move(listener), std::move(woken), std::move(shared));
        });
  } catch (const std::system_error& e) {
    return std::unexpected(IoError{IoErrorKind::other, std::string("thread start: ") + e.what()});
  }
  return std::unique_ptr<SocksBridge>(new SocksBridge(std::move(impl), bound->port()));
}

SocksBridge::SocksBridge(std::unique_ptr<Impl> impl, std::uint16_t port) : impl_(std::move(impl)), port_(port) {}

SocksBridge::~SocksBridge() {
  impl_->shared->stop.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(impl_->wake.fd(), &one, sizeof(one));
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
}

void SocksBridge::set_route(VpnRoute route) {
  std::unique_lock lock(impl_->shared->route_lock);
  impl_->shared->route = std::move(route);
}

VpnRoute SocksBridge::route() const { return impl_->shared->current_route(); }
std::uint64_t SocksBridge::live_connections() const { return impl_->shared->live.load(); }
std::uint64_t SocksBridge::bytes_up() const { return impl_->shared->bytes_up.load(); }
std::uint64_t SocksBridge::bytes_down() const { return impl_->shared->bytes_down.load(); }

}  // namespace lumra::vpn::socks
