#pragma once

// The running instance's side of the hand-over: a thread that accepts
// connections on the profile's socket, serves only processes of the same
// user, reads one request, checks the address again with the command-line
// filter and answers whether the address was taken and the window shown.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/instance/handoff_message.hpp"
#include "main/instance/instance_lock.hpp"
#include "main/instance/log_sink.hpp"

namespace lumra::instance {

// The filter a handed-over text must pass to be opened: the same that picks
// addresses from the command line (accept_cli_url). Nothing else is trusted:
// another process of the user may have written the request.
using AddressFilter = std::function<std::optional<std::string>(std::string_view)>;

// Both run on the listener thread and must only hand work to the main thread.
struct HandoffHandlers {
  // True when the main window exists; the callee then has it raised and
  // presented. False while the window is not built yet or already gone.
  std::function<bool()> present_window;
  // An address that passed the filter, to open in a new tab (OpenUrl).
  std::function<void(std::string)> open_address;
};

struct ListenerOptions {
  // The only user served; normally our own. The default serves nobody.
  uid_t allowed_uid = static_cast<uid_t>(-1);
  LogSink log;
  std::chrono::milliseconds peer_timeout{2000};  // for one request
};
[[nodiscard]] ListenerOptions default_listener_options(LogSink log);

// What the running instance does with one request.
[[nodiscard]] HandoffReply answer_request(const HandoffRequest& request, const AddressFilter& accept,
                                          const HandoffHandlers& handlers);

class HandoffListener {
 public:
  // Binds "<key>.sock" beside the held lock (a stale socket of a dead
  // instance is replaced) and starts the thread.
  [[nodiscard]] static std::expected<std::unique_ptr<HandoffListener>, std::string> start(
      const InstanceLock& lock, AddressFilter accept, HandoffHandlers handlers, ListenerOptions options);

  // Stops the thread and removes the socket.
  ~HandoffListener();
  HandoffListener(const HandoffListener&) = delete;
  HandoffListener& operator=(const HandoffListener&) = delete;

  [[nodiscard]] const std::filesystem::path& socket_path() const;

 private:
  struct State;
  explicit HandoffListener(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lumra::instance
