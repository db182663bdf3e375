/*
 * Owns one socket descriptor and wraps the system calls on it, giving failures as IoError values.
 * Listening sockets stay non-blocking, so accept can report that nobody waits. connect_tcp is
 * non-blocking only while connecting, to bound the wait, and then hands back a blocking socket
 * whose reads and writes set_timeouts can limit. Calls that move bytes retry after signals, and
 * read_exact and write_all also loop over partial transfers.
 */
#include "vpn/socks/socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lumra::vpn::socks {
namespace {

// Reads errno, so it must come straight after the failed call, before anything else can change it.
std::unexpected<IoError> fail(const std::string& what) {
  return std::unexpected(io_error_from_errno(errno, what));
}

// A receive or send timeout shows up as EAGAIN on a blocking socket.
std::unexpected<IoError> fail_io(const std::string& what) {
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    return std::unexpected(IoError{IoErrorKind::timed_out, what + ": timed out"});
  }
  return fail(what);
}

std::expected<void, IoError> wait_connected(int fd, std::chrono::milliseconds timeout) {
  pollfd pfd{fd, POLLOUT, 0};
  // A fixed deadline keeps signals from extending the wait: with 4000 ms, an interruption after
  // 1500 ms leaves about 2500 for the next poll.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at zero, because poll takes a negative timeout as waiting forever.
    const int rc = poll(&pfd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return fail("poll");
    if (rc == 0) return std::unexpected(IoError{IoErrorKind::timed_out, "connect: timed out"});
    int err = 0;
    socklen_t len = sizeof(err);
    // A failed connect also makes the socket ready, so poll alone does not prove success; SO_ERROR
    // holds the outcome.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return fail("getsockopt");
    if (err != 0) return std::unexpected(io_error_from_errno(err, "connect"));
    return {};
  }
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check, a move onto itself would close the descriptor and leave the socket empty.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless; the number may by then belong to another open file.
  fd_ = -1;
}

std::expected<Socket, IoError> Socket::listen_tcp(const SocketAddress& address, int backlog) {
  Socket sock(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (!sock.valid()) return fail("socket");
  if (::bind(sock.fd(), address.data(), address.size()) < 0) return fail("bind");
  if (::listen(sock.fd(), backlog) < 0) return fail("listen");
  return sock;
}

std::expected<Socket, IoError> Socket::connect_tcp(const SocketAddress& address,
                                                   std::chrono::milliseconds timeout) {
  Socket sock(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (!sock.valid()) return fail("socket");
  if (::connect(sock.fd(), address.data(), address.size()) < 0) {
    // EINPROGRESS is the normal start of a non-blocking connect. One that succeeds at once skips
    // the wait.
    if (errno != EINPROGRESS) return fail("connect");
    if (auto done = wait_connected(sock.fd(), timeout); !done) return std::unexpected(done.error());
  }
  // Receive and send timeouts have no effect on a non-blocking socket.
  if (auto blocking = sock.set_blocking(true); !blocking) return std::unexpected(blocking.error());
  return sock;
}

std::expected<Socket, IoError> Socket::accept() const {
  // On Linux the accepted socket does not inherit O_NONBLOCK, so it blocks even though the
  // listener does not.
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) return Socket(fd);
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    return std::unexpected(IoError{IoErrorKind::would_block, "accept: no connection waiting"});
  }
  return fail("accept");
}

std::expected<void, IoError> Socket::set_nodelay(bool on) const {
  const int value = on ? 1 : 0;
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) < 0) return fail("TCP_NODELAY");
  return {};
}

std::expected<void, IoError> Socket::set_blocking(bool on) const {
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0) return fail("fcntl");
  const int wanted = on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (fcntl(fd_, F_SETFL, wanted) < 0) return fail("fcntl");
  return {};
}

std::expected<void, IoError> Socket::set_timeouts(std::chrono::milliseconds timeout) const {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // 2500 ms becomes 2 s and 500000 µs. A total of zero means no timeout to the kernel.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) < 0) return fail("SO_RCVTIMEO");
  if (setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) < 0) return fail("SO_SNDTIMEO");
  return {};
}

std::expected<SocketAddress, IoError> Socket::local_address() const {
  sockaddr_storage storage{};
  socklen_t len = sizeof(storage);
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &len) < 0) return fail("getsockname");
  return SocketAddress(reinterpret_cast<const sockaddr*>(&storage), len);
}

std::expected<SocketAddress, IoError> Socket::peer_address() const {
  sockaddr_storage storage{};
  socklen_t len = sizeof(storage);
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&storage), &len) < 0) return fail("getpeername");
  return SocketAddress(reinterpret_cast<const sockaddr*>(&storage), len);
}

std::expected<Socket, IoError> Socket::duplicate() const {
  // Both descriptors refer to the same socket: closing one leaves the other usable, but a shutdown
  // through either affects both. A plain dup would lose the close-on-exec flag.
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail("dup");
  return Socket(fd);
}

std::expected<std::size_t, IoError> Socket::read_some(std::span<std::uint8_t> buffer) const {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // Zero is a success and means the peer has finished sending, or that the buffer was empty.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail_io("recv");
  }
}

std::expected<void, IoError> Socket::read_exact(std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    auto n = read_some(buffer.subspan(done));
    if (!n) return std::unexpected(n.error());
    // Bytes read before the early end stay in the buffer, but their count is not reported. A
    // timeout applies to each receive, not to the whole read.
    if (*n == 0) return std::unexpected(IoError{IoErrorKind::unexpected_eof, "unexpected end of stream"});
    done += *n;
  }
  return {};
}

std::expected<void, IoError> Socket::write_all(std::span<const std::uint8_t> bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_io("send");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Ends only our sending side: the peer sees end of stream while its own data can still be read.
void Socket::shutdown_write() const { ::shutdown(fd_, SHUT_WR); }
void Socket::shutdown_both() const { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace lumra::vpn::socks
