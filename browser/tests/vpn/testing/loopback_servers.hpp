#pragma once

// Real servers on the loopback interface for the bridge's tests and
// benchmarks: a generic one with a per-connection handler, an echo handler,
// and an upstream SOCKS5 stub.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vpn/socks/socket.hpp"
#include "vpn/socks/vpn_route.hpp"

namespace lumra::vpn::testing {

using socks::Socket;
using socks::SocketAddress;

// Listens on 127.0.0.1 (or ::1) and runs the handler on its own thread for
// each connection. Destruction shuts every open connection down and joins.
class LoopbackServer {
 public:
  using Handler = std::function<void(const Socket&)>;
  explicit LoopbackServer(Handler handler, bool ipv6 = false);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  void accept_loop();

  Handler handler_;
  Socket listener_;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<int> open_fds_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_finished_workers();
  std::vector<Worker> workers_;
  std::thread accept_thread_;
};

// Sends back every byte until the peer closes.
void echo_handler(const Socket& sock);

struct StubRequest {
  std::uint8_t atyp = 0;
  std::string host;
  std::uint16_t port = 0;
  std::string username;  // empty without authentication
};

struct StubOptions {
  std::optional<socks::SocksCredentials> required_credentials;
  std::uint8_t forced_reply = 0;                // non-zero: refuse every CONNECT with it
  std::map<std::string, std::string> names;     // host name -> IP text for the stub's own lookups
};

// An upstream SOCKS5 server: "no authentication" or user name/password
// (RFC 1929), CONNECT only, relaying to the requested target.
class Socks5Stub {
 public:
  explicit Socks5Stub(StubOptions options = {});
  std::uint16_t port() const { return server_.port(); }
  std::vector<StubRequest> requests() const;

 private:
  void serve(const Socket& client);
  bool authenticate(const Socket& client, StubRequest& request);

  StubOptions options_;
  mutable std::mutex mutex_;
  std::vector<StubRequest> requests_;
  LoopbackServer server_;
};

// Copies both directions between two connected sockets until both end.
void relay_pair(const Socket& a, const Socket& b);

}  // namespace lumra::vpn::testing
