/*
 * Moves whole byte strings over a Unix stream socket, waiting in poll between non-blocking calls.
 * Both transfer loops measure against one absolute deadline, so a peer that trickles bytes cannot
 * extend the limit. Failures come back as text in std::expected.
 */
#include "main/instance/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace lumra::instance {
namespace {

// Waits until `fd` is ready for `events` or the deadline has passed.
std::expected<void, std::string> wait_ready(int fd, short events, Deadline until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than 1 ms left counts as expired. Returning here also
    // keeps a negative timeout from poll, which would wait without end.
    if (left.count() <= 0) return std::unexpected("время ожидания истекло");
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return {};
    // A poll that timed out or was interrupted by a signal goes round again, and the time left is
    // computed afresh.
    if (ready < 0 && errno != EINTR) return std::unexpected(std::strerror(errno));
  }
}

}  // namespace

std::expected<std::string, std::string> read_exact(int fd, std::size_t size, Deadline until) {
  std::string out(size, '\0');
  std::size_t have = 0;
  while (have < size) {
    if (auto ready = wait_ready(fd, POLLIN, until); !ready) return std::unexpected(ready.error());
    // Readiness can be gone by now; MSG_DONTWAIT then gives EAGAIN and the loop returns to poll.
    // If 3 of 8 bytes have arrived, this asks for 5 at offset 3.
    const ssize_t n = ::recv(fd, out.data() + have, size - have, MSG_DONTWAIT);
    // The peer closed before `size` bytes came; the part already read is dropped.
    if (n == 0) return std::unexpected("соединение закрыто");
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(std::strerror(errno));
    }
    have += static_cast<std::size_t>(n);
  }
  return out;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes, Deadline until) {
  while (!bytes.empty()) {
    if (auto ready = wait_ready(fd, POLLOUT, until); !ready) return std::unexpected(ready.error());
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default ends
    // the process; with it the call fails with EPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> fill_unix_address(const std::filesystem::path& path, void* out) {
  auto* addr = static_cast<sockaddr_un*>(out);
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string& text = path.native();
  // Equality is refused too, which keeps the last byte for the terminating zero left by memset.
  if (text.size() >= sizeof addr->sun_path) return std::unexpected(text + ": путь сокета слишком длинный");
  std::memcpy(addr->sun_path, text.data(), text.size());
  return {};
}

std::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path) {
  sockaddr_un addr{};
  if (auto ok = fill_unix_address(path, &addr); !ok) return std::unexpected(ok.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(std::strerror(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return std::unexpected(path.string() + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace lumra::instance
