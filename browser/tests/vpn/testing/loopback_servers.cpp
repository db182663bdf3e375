/*
 * Runs small TCP servers inside the test process: a generic one that gives each connection its own
 * thread and handler, and a SOCKS5 proxy built on top of it. The accept thread takes connections
 * and starts workers; the proxy's worker authenticates, records the request, answers, and then
 * relays to a loopback target. A mutex guards the list of open descriptors, and another guards the
 * recorded requests, since tests read those from their own thread.
 */
#include "vpn/testing/loopback_servers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "vpn/socks/host_rules.hpp"

namespace lumra::vpn::testing {

LoopbackServer::LoopbackServer(Handler handler, bool ipv6) : handler_(std::move(handler)) {
  const auto address = ipv6 ? *SocketAddress::from_ip("::1", 0) : SocketAddress::loopback_v4(0);
  auto listener = Socket::listen_tcp(address, 256);
  if (!listener) throw std::runtime_error("test server: " + listener.error().message);
  listener_ = std::move(*listener);
  port_ = listener_.local_address()->port();
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe");
  // Started last, because the loop uses the listener and the wake pipe at once.
  accept_thread_ = std::thread([this] { accept_loop(); });
}

// The order matters. The pipe byte ends the accept loop, and after the join no new connection can
// appear, so the shutdown reaches every handler still blocked in a read or write. The lock is
// released before the workers are joined, since each needs it to finish.
LoopbackServer::~LoopbackServer() {
  [[maybe_unused]] const ssize_t n = write(wake_[1], "x", 1);
  accept_thread_.join();
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.thread.join();
  close(wake_[0]);
  close(wake_[1]);
}

// Only the accept thread touches the worker list until destruction.
void LoopbackServer::reap_finished_workers() {
  // A worker sets its flag as its last step, so this join hardly waits. Without reaping, finished
  // threads would pile up until destruction.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

void LoopbackServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before accepting, so a connection that arrives together with the stop signal is not
    // taken.
    if (fds[1].revents != 0) return;
    auto sock = listener_.accept();
    if (!sock) continue;
    // Counted before the handler runs, so a client that has received a byte from the handler is
    // already included.
    accepted_.fetch_add(1);
    reap_finished_workers();
    std::lock_guard lock(mutex_);
    open_fds_.push_back(sock->fd());
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, done, conn = std::move(*sock)]() mutable {
      handler_(conn);
      // Removing the descriptor and closing it happen under one lock. Otherwise the destructor
      // could shut down a number that the system had already given to another socket.
      std::lock_guard inner(mutex_);
      std::erase(open_fds_, conn.fd());
      conn.close();
      done->store(true);
    });
    workers_.push_back({std::move(thread), done});
  }
}

void echo_handler(const Socket& sock) {
  std::array<std::uint8_t, 65536> buffer{};
  for (;;) {
    auto n = sock.read_some(buffer);
    if (!n || *n == 0) return;
    if (!sock.write_all(std::span(buffer.data(), *n))) return;
  }
}

void relay_pair(const Socket& a, const Socket& b) {
  auto copy = [](const Socket& from, const Socket& to) {
    std::array<std::uint8_t, 65536> buffer{};
    for (;;) {
      auto n = from.read_some(buffer);
      if (!n || *n == 0) break;
      if (!to.write_all(std::span(buffer.data(), *n))) break;
    }
    // Passes the end of one direction on as a half-close, so the other direction can still deliver
    // its remaining data.
    to.shutdown_write();
  };
  // The thread holds references to this function's arguments, so it is joined before the return.
  std::thread back([&] { copy(b, a); });
  copy(a, b);
  back.join();
}

Socks5Stub::Socks5Stub(StubOptions options)
    : options_(std::move(options)), server_([this](const Socket& client) { serve(client); }) {}

std::vector<StubRequest> Socks5Stub::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool Socks5Stub::authenticate(const Socket& client, StubRequest& request) {
  std::array<std::uint8_t, 2> head{};
  if (!client.read_exact(head) || head[0] != 5) return false;
  std::vector<std::uint8_t> methods(head[1]);
  if (!client.read_exact(methods)) return false;
  // Exactly one method is acceptable. A client offering both 0 and 2 gets 0 when no credentials
  // are required, and then no user name is recorded.
  const std::uint8_t wanted = options_.required_credentials ? 0x02 : 0x00;
  if (std::ranges::find(methods, wanted) == methods.end()) {
    (void)client.write_all(std::array<std::uint8_t, 2>{5, 0xFF});
    return false;
  }
  if (!client.write_all(std::array<std::uint8_t, 2>{5, wanted})) return false;
  if (!options_.required_credentials) return true;
  auto read_field = [&]() -> std::optional<std::string> {
    std::array<std::uint8_t, 1> len{};
    if (!client.read_exact(len)) return std::nullopt;
    std::string text(len[0], '\0');
    if (!client.read_exact(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) return std::nullopt;
    return text;
  };
  std::array<std::uint8_t, 1> version{};
  if (!client.read_exact(version)) return false;
  auto user = read_field();
  auto password = read_field();
  const bool ok = user && password && *user == options_.required_credentials->username &&
                  *password == options_.required_credentials->password;
  (void)client.write_all(std::array<std::uint8_t, 2>{1, static_cast<std::uint8_t>(ok ? 0 : 1)});
  if (ok) request.username = *user;
  return ok;
}

void Socks5Stub::serve(const Socket& client) {
  (void)client.set_timeouts(std::chrono::milliseconds(5000));
  StubRequest request;
  if (!authenticate(client, request)) return;
  std::array<std::uint8_t, 4> head{};
  if (!client.read_exact(head)) return;
  request.atyp = head[3];
  std::vector<std::uint8_t> raw(head[3] == 1 ? 4 : head[3] == 4 ? 16 : 0);
  if (head[3] == 3) {
    std::array<std::uint8_t, 1> len{};
    if (!client.read_exact(len)) return;
    raw.resize(len[0]);
  }
  if (!client.read_exact(raw)) return;
  std::array<std::uint8_t, 2> port{};
  if (!client.read_exact(port)) return;
  // The port arrives high byte first: 0x1F 0x90 becomes 31 * 256 + 144 = 8080.
  request.port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);
  if (head[3] == 3) {
    request.host.assign(raw.begin(), raw.end());
  } else {
    char text[64] = {};
    inet_ntop(head[3] == 1 ? AF_INET : AF_INET6, raw.data(), text, sizeof(text));
    request.host = text;
  }
  {
    // Stored before any reply goes out, so refused requests are recorded too, and a client that
    // has its answer can rely on the entry.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  auto reply = [&](std::uint8_t rep) {
    return client.write_all(std::array<std::uint8_t, 10>{5, rep, 0, 1, 0, 0, 0, 0, 0, 0}).has_value();
  };
  if (options_.forced_reply != 0) return (void)reply(options_.forced_reply);
  const auto named = options_.names.find(request.host);
  const std::string ip = named != options_.names.end() ? named->second : socks::strip_host_brackets(request.host);
  auto target_address = SocketAddress::from_ip(ip, request.port);
  if (!target_address) return (void)reply(4);
  if (!socks::is_local_host(ip)) return (void)reply(2);  // tests never leave the machine
  auto target = Socket::connect_tcp(*target_address, std::chrono::milliseconds(5000));
  if (!target) return (void)reply(5);
  // Success is reported only once the target is connected, so a failed connect can still be
  // answered with 5.
  if (!reply(0)) return;
  (void)client.set_timeouts(std::chrono::milliseconds(0));
  relay_pair(client, *target);
}

}  // namespace lumra::vpn::testing
