/*
 * Passes a second start's addresses to the running instance, using one connection, one request and
 * one fixed-size reply for each address sent, and folds the replies into one. A failed connection,
 * write, read or decode becomes a default reply, so callers have no separate error path. The
 * folded reply then decides whether the message box is shown, and the log line comes last.
 */
#include "main/instance/second_instance.hpp"

#include "main/instance/socket_io.hpp"

namespace lumra::instance {

HandoffReply send_handoff(const std::filesystem::path& socket, const std::optional<std::string>& address,
                          std::chrono::milliseconds timeout) {
  auto conn = connect_unix(socket);
  if (!conn) return {};
  // Writing and reading share this one deadline: with the default 5 s, a write that takes 2 s
  // leaves 3 s for the reply.
  const Deadline until = std::chrono::steady_clock::now() + timeout;
  if (!write_all(conn->get(), encode_request(HandoffRequest{address}), until)) return {};
  auto bytes = read_exact(conn->get(), kReplySize, until);
  if (!bytes) return {};
  return decode_reply(*bytes).value_or(HandoffReply{});
}

MessageBoxRequest already_running_box(const std::string& display_name) {
  return MessageBoxRequest{
      "LUMRA", "LUMRA профиль «" + display_name + "» уже запущен. Переключись на открытое окно.",
      MessageIcon::information};
}

HandoffReply hand_over_to_running(const SecondStart& start, const LogSink& log, const MessageBoxFn& show) {
  // One hand-over per address, so a second start with several (a file
  // manager opening a few pages at once) opens each of them.
  HandoffReply reply{};
  if (start.addresses.empty()) {
    reply = send_handoff(start.socket, std::nullopt);
  } else {
    // Starts true because the loop combines with "and": a single address not taken makes the whole
    // result false.
    reply.address_taken = true;
    for (const std::string& address : start.addresses) {
      const HandoffReply one = send_handoff(start.socket, address);
      reply.window_shown = reply.window_shown || one.window_shown;
      reply.address_taken = reply.address_taken && one.address_taken;
      if (!one.window_shown) break;  // nothing answers: the rest would wait in vain
    }
  }
  if (!reply.window_shown && show) show(already_running_box(start.display_name));
  if (log) {
    log(LogLevel::Warn, "второй экземпляр профиля " + start.profile_id +
                            ": ссылка передана=" + (reply.address_taken ? "true" : "false") +
                            ", показано открытое окно, выход");
  }
  return reply;
}

}  // namespace lumra::instance
