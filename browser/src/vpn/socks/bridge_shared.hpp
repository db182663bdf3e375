#pragma once

// Internal to the bridge: what the accept, connection and relay threads share.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <sys/socket.h>
#include <sys/types.h>

#include "vpn/socks/bridge_options.hpp"
#include "vpn/socks/socket.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn::socks {

// The connections in their handshake, oldest first, by the socket each is
// served on. A socket is dropped (shut down, which ends its thread's wait)
// only while it is listed, and its thread takes it off the list before it
// closes it, so a dropped descriptor is never one already reused.
class Handshakes {
 public:
  [[nodiscard]] std::uint64_t add(int fd) {
    std::lock_guard guard(lock_);
    open_.emplace(++next_, fd);
    return next_;
  }
  void remove(std::uint64_t ticket) {
    std::lock_guard guard(lock_);
    open_.erase(ticket);
  }
  // Shuts the oldest one down; false when none is in its handshake.
  bool drop_oldest() {
    std::lock_guard guard(lock_);
    if (open_.empty()) return false;
    ::shutdown(open_.begin()->second, SHUT_RDWR);
    open_.erase(open_.begin());
    return true;
  }
  [[nodiscard]] std::size_t size() const {
    std::lock_guard guard(lock_);
    return open_.size();
  }

 private:
  mutable std::mutex lock_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, int> open_;
};

// Milliseconds of the steady clock, as relays note their last byte.
[[nodiscard]] inline std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The open relays, each by its two sockets and the instant of its last
// byte in either direction. As with Handshakes, a socket is shut down only
// while it is listed, and its thread takes it off before closing it.
class Relays {
 public:
  using LastByte = std::shared_ptr<std::atomic<std::int64_t>>;
  [[nodiscard]] std::uint64_t add(int page_fd, int far_fd, LastByte last) {
    std::lock_guard guard(lock_);
    open_.emplace(++next_, Relay{page_fd, far_fd, std::move(last)});
    return next_;
  }
  void remove(std::uint64_t ticket) {
    std::lock_guard guard(lock_);
    open_.erase(ticket);
  }
  // Shuts down the relay idle longest when it has been idle at least
  // `min_idle_ms`; false when none has.
  bool drop_idlest(std::int64_t min_idle_ms) {
    std::lock_guard guard(lock_);
    auto idlest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (idlest == open_.end() || it->second.last->load() < idlest->second.last->load()) idlest = it;
    }
    if (idlest == open_.end() || steady_ms() - idlest->second.last->load() < min_idle_ms) return false;
    // Both ends, so neither direction waits on for its peer.
    ::shutdown(idlest->second.page_fd, SHUT_RDWR);
    ::shutdown(idlest->second.far_fd, SHUT_RDWR);
    open_.erase(idlest);
    return true;
  }

 private:
  struct Relay {
    int page_fd;
    int far_fd;
    LastByte last;
  };
  std::mutex lock_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Relay> open_;
};

struct BridgeShared {
  BridgeShared(VpnRoute first, BridgeOptions opts) : route(std::move(first)), options(std::move(opts)) {}

  VpnRoute current_route() const {
    std::shared_lock lock(route_lock);
    return route;
  }

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> live{0};
  std::atomic<std::uint64_t> bytes_up{0};
  std::atomic<std::uint64_t> bytes_down{0};
  mutable std::shared_mutex route_lock;
  VpnRoute route;
  const BridgeOptions options;
  uid_t allowed_uid = 0;
  Handshakes handshakes;
  Relays relays;
};

// Serves one accepted connection to its end, then lowers the live counter.
// `handshake` is its entry in shared->handshakes, taken off once its
// request is read.
void socks_connection(Socket browser, std::shared_ptr<BridgeShared> shared, std::uint64_t handshake);

// Names the calling thread (at most 15 characters are kept).
void name_this_thread(const char* name);

}  // namespace lumra::vpn::socks
