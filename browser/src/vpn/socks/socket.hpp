#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "vpn/socks/io_error.hpp"
#include "vpn/socks/socket_address.hpp"

namespace lumra::vpn::socks {

// One owned TCP socket descriptor over plain POSIX calls. Move-only; closes
// on destruction. Reads and writes block, bounded by the socket's timeouts.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A non-blocking listener bound to `address` (port 0: the system picks one).
  [[nodiscard]] static std::expected<Socket, IoError> listen_tcp(const SocketAddress& address, int backlog);
  // Connects within `timeout`; the returned socket is blocking.
  [[nodiscard]] static std::expected<Socket, IoError> connect_tcp(const SocketAddress& address,
                                                                  std::chrono::milliseconds timeout);
  // For a listener: the next waiting connection (kind would_block when none).
  [[nodiscard]] std::expected<Socket, IoError> accept() const;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();

  [[nodiscard]] std::expected<void, IoError> set_nodelay(bool on) const;
  [[nodiscard]] std::expected<void, IoError> set_blocking(bool on) const;
  // Receive and send timeouts; zero means none.
  [[nodiscard]] std::expected<void, IoError> set_timeouts(std::chrono::milliseconds timeout) const;
  [[nodiscard]] std::expected<SocketAddress, IoError> local_address() const;
  [[nodiscard]] std::expected<SocketAddress, IoError> peer_address() const;
  [[nodiscard]] std::expected<Socket, IoError> duplicate() const;

  // Up to buffer.size() bytes; 0 means end of stream. A receive timeout is timed_out.
  [[nodiscard]] std::expected<std::size_t, IoError> read_some(std::span<std::uint8_t> buffer) const;
  // Exactly buffer.size() bytes; an early end of stream is unexpected_eof.
  [[nodiscard]] std::expected<void, IoError> read_exact(std::span<std::uint8_t> buffer) const;
  // Every byte, retrying short and interrupted writes; never raises SIGPIPE.
  [[nodiscard]] std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes) const;

  void shutdown_write() const;
  void shutdown_both() const;

 private:
  int fd_ = -1;
};

}  // namespace lumra::vpn::socks
