/*
 * Answers later starts of the same profile over a Unix socket, on a thread of its own. start()
 * sets up the socket, a stop pipe and the thread; serve() waits on both descriptors and passes
 * each connection to handle(), which checks the peer's user, reads one request and writes back
 * what answer_request decided. The destructor writes to the pipe and joins the thread. The
 * handlers run on the listener thread, so they must be fit to be called from there.
 */
#include "main/instance/handoff_listener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "main/instance/socket_io.hpp"

namespace lumra::instance {

// Lives on the heap because the thread keeps a raw pointer to it: it must neither move nor die
// before the thread is joined.
struct HandoffListener::State {
  std::filesystem::path socket_path;
  UniqueFd listen_fd;
  UniqueFd stop_read;
  UniqueFd stop_write;
  AddressFilter accept;
  HandoffHandlers handlers;
  ListenerOptions options;
  std::thread thread;

  void serve();
  void handle(UniqueFd conn);
};

ListenerOptions default_listener_options(LogSink log) {
  return ListenerOptions{::geteuid(), std::move(log), std::chrono::milliseconds{2000}};
}

HandoffReply answer_request(const HandoffRequest& request, const AddressFilter& accept,
                            const HandoffHandlers& handlers) {
  HandoffReply reply;
  // The window comes first: when none can be shown the address is not even filtered, and the reply
  // says no to both. A refused address still leaves window_shown true.
  reply.window_shown = handlers.present_window && handlers.present_window();
  if (!reply.window_shown || !request.address || !accept) return reply;
  if (std::optional<std::string> url = accept(*request.address)) {
    if (handlers.open_address) handlers.open_address(std::move(*url));
    reply.address_taken = true;
  }
  return reply;
}

void HandoffListener::State::serve() {
  for (;;) {
    // poll has no timeout, so the pipe is what lets the destructor wake an idle thread.
    pollfd fds[2] = {{listen_fd.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the socket, so a connection that arrives together with the stop is not served.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    UniqueFd conn(::accept4(listen_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Connections are handled one at a time; a slow peer holds up the next one, which is why
    // handle() works against a deadline.
    if (conn.valid()) handle(std::move(conn));
  }
}

void HandoffListener::State::handle(UniqueFd conn) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so the user id does not rest on anything the peer
  // sends.
  if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return;
  if (peer.uid != options.allowed_uid) {
    if (options.log) {
      options.log(LogLevel::Warn, "передача ссылки: отклонено соединение чужого пользователя uid " +
                                      std::to_string(peer.uid));
    }
    return;
  }
  // One point in time for the whole exchange, not a fresh allowance per step: with 2000 ms, 1500
  // ms spent reading leave 500 ms for the reply.
  const Deadline until = std::chrono::steady_clock::now() + options.peer_timeout;
  // The fixed-size header gives the body's length, and decode_request then takes both joined
  // again. A failure at any of these steps ends the call without a reply.
  auto header = read_exact(conn.get(), kRequestHeaderSize, until);
  if (!header) return;
  auto length = read_request_header(*header);
  if (!length) return;
  auto body = read_exact(conn.get(), *length, until);
  if (!body) return;
  auto request = decode_request(*header + *body);
  if (!request) return;
  const HandoffReply reply = answer_request(*request, accept, handlers);
  (void)write_all(conn.get(), encode_reply(reply), until);
}

std::expected<std::unique_ptr<HandoffListener>, std::string> HandoffListener::start(
    const InstanceLock& lock, AddressFilter accept, HandoffHandlers handlers, ListenerOptions options) {
  auto state = std::make_unique<State>();
  state->socket_path = lock.socket_path();
  sockaddr_un addr{};
  // Done before the socket is created, so a failure here leaves nothing to undo.
  if (auto ok = fill_unix_address(state->socket_path, &addr); !ok) return std::unexpected(ok.error());

  state->listen_fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listen_fd.valid()) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // We hold the profile's lock, so a socket file left here is a dead
  // instance's.
  (void)::unlink(state->socket_path.c_str());
  // The mode is set between bind and listen: until listen succeeds connections are refused, so
  // nobody gets in under the earlier permissions.
  if (::bind(state->listen_fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(state->socket_path.c_str(), 0600) != 0 || ::listen(state->listen_fd.get(), 8) != 0) {
    // The text is built before unlink, which could overwrite errno.
    const std::string error = state->socket_path.string() + ": " + std::strerror(errno);
    (void)::unlink(state->socket_path.c_str());
    return std::unexpected(error);
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    (void)::unlink(state->socket_path.c_str());
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  state->stop_read.reset(pipe_fds[0]);
  state->stop_write.reset(pipe_fds[1]);
  state->accept = std::move(accept);
  state->handlers = std::move(handlers);
  state->options = std::move(options);
  // Started last, because serve() reads the fields above without a lock. Moving the unique_ptr
  // afterwards leaves the State where it is, so `raw` stays valid.
  state->thread = std::thread([raw = state.get()] { raw->serve(); });
  return std::unique_ptr<HandoffListener>(new HandoffListener(std::move(state)));
}

HandoffListener::HandoffListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

HandoffListener::~HandoffListener() {
  const char stop = 1;
  (void)!::write(state_->stop_write.get(), &stop, 1);
  // Waits for a request in progress, so no handler runs once the destructor is done; the socket
  // file goes only after that.
  if (state_->thread.joinable()) state_->thread.join();
  (void)::unlink(state_->socket_path.c_str());
}

const std::filesystem::path& HandoffListener::socket_path() const { return state_->socket_path; }

}  // namespace lumra::instance
