/*
 * Runs a real listener on a Unix socket in a temporary folder and sends it requests as a second
 * start would. RunningInstance claims the lock, starts the listener on it and records what the two
 * handlers were asked to do, so a test can compare the reply the sender got with what happened on
 * the receiving side. Besides the normal path, the tests cover refused addresses, foreign users, a
 * missing window, a missing or stale socket, and peers that send nonsense or nothing.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "instance/log_recorder.hpp"
#include "main/command_line.hpp"
#include "main/instance/handoff_listener.hpp"
#include "main/instance/second_instance.hpp"
#include "main/instance/socket_io.hpp"
#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

using namespace std::chrono_literals;

// A running instance in this process: lock, listener and what it was asked.
class RunningInstance {
 public:
  // With window set to false the instance acts as one that runs but has no window to show. Another
  // allowed uid makes the listener treat this very process as a foreign user, which tests the
  // refusal without root.
  explicit RunningInstance(const std::filesystem::path& dir, bool window = true,
                           uid_t allowed = ::geteuid()) {
    // The claim has to come first, because the listener is started on the lock it yields.
    claim_ = claim_instance(dir, "v1.work");
    EXPECT_TRUE(claim_.lock) << claim_.error;
    window_ = window;
    // The handlers run while the test thread is blocked in send_handoff waiting for the reply, so
    // they run on another thread, and all they touch is guarded by mutex_.
    HandoffHandlers handlers{
        [this] {
          std::lock_guard lock(mutex_);
          if (window_) ++presented_;
          return window_;
        },
        [this](std::string url) {
          std::lock_guard lock(mutex_);
          opened_.push_back(std::move(url));
        }};
    ListenerOptions options = default_listener_options(log.sink());
    options.allowed_uid = allowed;
    // Short, so that the test with a silent peer gets past it quickly; a sender in these tests
    // writes its request at once.
    options.peer_timeout = 300ms;
    // Passing the command line's own filter makes the receiver apply the same rules as a start
    // with that address would.
    auto started = HandoffListener::start(*claim_.lock, &entry::accept_cli_url, std::move(handlers), options);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (started) listener_ = std::move(*started);
  }

  std::filesystem::path socket() const { return claim_.lock->socket_path(); }
  // Returns a copy made under the lock, so the caller can compare it while the listener goes on
  // running.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  int presented() const {
    std::lock_guard lock(mutex_);
    return presented_;
  }

  // The listener's sink points into this recorder. It is declared before listener_ and so is
  // destroyed after it.
  testing::LogRecorder log;

 private:
  // Declared before listener_, so the lock outlives the listener that was started on it.
  InstanceClaim claim_;
  std::unique_ptr<HandoffListener> listener_;
  mutable std::mutex mutex_;
  bool window_ = true;
  int presented_ = 0;
  std::vector<std::string> opened_;
};

TEST(HandoffTest, AnAcceptedAddressOpensAndTheWindowIsShown) {
  // Written with the full lumra:: prefix, because plain testing means lumra::instance::testing
  // here, the namespace of LogRecorder.
  lumra::testing::TempDir dir;
  RunningInstance running(dir.path());
  // Blanks around the address are trimmed by the filter on the receiving side, while the blank
  // inside it stays.
  EXPECT_EQ(send_handoff(running.socket(), "  https://example.org/a b\t"), (HandoffReply{true, true}));
  EXPECT_EQ(send_handoff(running.socket(), "lumra://settings"), (HandoffReply{true, true}));
  // A request without an address still brings the window forward, so the reply has only the second
  // flag set and presented() counts it as the third.
  EXPECT_EQ(send_handoff(running.socket(), std::nullopt), (HandoffReply{false, true}));
  EXPECT_EQ(running.opened(), (std::vector<std::string>{"https://example.org/a b", "lumra://settings"}));
  EXPECT_EQ(running.presented(), 3);
}

// The receiver does not trust the sender's filtering: whatever arrives is
// checked again with the command line's rules. (A "file://" address is one:
// "open with" hands local pages over, and only the same user can send.)
TEST(HandoffTest, AddressesTheCommandLineWouldRefuseAreNotOpened) {
  lumra::testing::TempDir dir;
  RunningInstance running(dir.path());
  for (const char* text : {"FILE:///etc/passwd", "javascript:alert(1)", "HTTPS://example.org/",
                           "data:text/html,x", "example.org", "--profile"}) {
    // A refused address doesn't fail the whole request: the window is still shown, once for each
    // of the six texts.
    EXPECT_EQ(send_handoff(running.socket(), std::string(text)), (HandoffReply{false, true})) << text;
  }
  EXPECT_TRUE(running.opened().empty());
  EXPECT_EQ(running.presented(), 6);
}

TEST(HandoffTest, ConnectionsOfAnotherUserAreRefusedUnread) {
  lumra::testing::TempDir dir;
  // Our own uid counts as foreign to this listener.
  RunningInstance running(dir.path(), true, ::geteuid() + 1);
  // The sender gets no answer from a listener that refuses it, and reports that as a reply with
  // both flags false.
  EXPECT_EQ(send_handoff(running.socket(), "https://example.org/"), HandoffReply{});
  // The sender can return before the listener's thread has written its line, so the test waits for
  // it instead of reading the log at once.
  EXPECT_EQ(running.log.wait_for_lines(1), (std::vector<std::string>{
                                     "WARN передача ссылки: отклонено соединение чужого пользователя uid " +
                                     std::to_string(::geteuid())}));
  EXPECT_TRUE(running.opened().empty());
  EXPECT_EQ(running.presented(), 0);
}

// A real process of another user (nobody) reaches the socket and is turned
// away by the peer check. Needs root to change user.
TEST(HandoffTest, AProcessOfAnotherUserGetsNoAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  lumra::testing::TempDir dir;
  // Others need search permission on the folder to reach the socket inside it. Without this,
  // connect would fail in the child before the peer check was ever asked.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  RunningInstance running(dir.path());
  // Open the socket itself to everyone, so only the peer check stands between.
  ASSERT_EQ(::chmod(running.socket().c_str(), 0666), 0);
  // The socket address and the request are both built before the fork, since encoding allocates
  // memory and the child may not do that.
  sockaddr_un addr{};
  ASSERT_TRUE(fill_unix_address(running.socket(), &addr));
  const std::string request = encode_request(HandoffRequest{"https://example.org/"});

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The exit code tells the parent how far the child got: 10 means it couldn't change user, 11
  // that it couldn't connect, 12 that it was answered, and 0 that it was turned away. The group
  // changes before the user, because a process that has given up root may no longer change its
  // group.
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
    // The listener may already have closed on us: no SIGPIPE.
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char reply[8];
    // Closed (or reset, our request unread) without an answer.
    ::_exit(::read(fd, reply, sizeof reply) > 0 ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this has to hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(running.log.wait_for_lines(1),
            (std::vector<std::string>{"WARN передача ссылки: отклонено соединение чужого пользователя uid 65534"}));
  EXPECT_TRUE(running.opened().empty());
}

TEST(HandoffTest, WithoutAWindowNothingIsTakenAndTheUserIsTold) {
  lumra::testing::TempDir dir;
  // The address sent below is one the filter accepts, so the missing window is the only reason
  // left for not taking it.
  RunningInstance running(dir.path(), false);
  std::vector<MessageBoxRequest> boxes;
  testing::LogRecorder log;
  const HandoffReply reply =
      hand_over_to_running({running.socket(), "work", "Работа", {"https://example.org/"}}, log.sink(),
                           [&](const MessageBoxRequest& box) { boxes.push_back(box); });
  EXPECT_EQ(reply, HandoffReply{});
  EXPECT_TRUE(running.opened().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "LUMRA");
  // The box shows the display name «Работа», while the log line below uses the profile id work.
  EXPECT_EQ(boxes[0].text, "LUMRA профиль «Работа» уже запущен. Переключись на открытое окно.");
  EXPECT_EQ(boxes[0].icon, MessageIcon::information);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "WARN второй экземпляр профиля work: ссылка передана=false, показано открытое окно, выход"}));
}

TEST(HandoffTest, ALockedProfileWithoutASocketShowsTheMessage) {
  lumra::testing::TempDir dir;
  // The lock must stay held during the call, as it would be in an instance that is still starting.
  // Nothing listens on its socket path yet, so the hand-over gets no reply and falls back to the
  // message box, even with no log sink given.
  InstanceClaim starting = claim_instance(dir.path(), "v1.work");  // no listener yet
  std::vector<MessageBoxRequest> boxes;
  const HandoffReply reply = hand_over_to_running(
      {starting.lock->socket_path(), "work", "work", {}}, {},
      [&](const MessageBoxRequest& box) { boxes.push_back(box); });
  EXPECT_EQ(reply, HandoffReply{});
  EXPECT_EQ(boxes.size(), 1u);
}

TEST(HandoffTest, BadOrSilentPeersDoNotStopTheListener) {
  lumra::testing::TempDir dir;
  RunningInstance running(dir.path());
  {
    auto silent = connect_unix(running.socket());  // says nothing; times out
    ASSERT_TRUE(silent);
    // This peer sends bytes that don't begin with the tag LMUR, so its header is refused.
    auto garbage = connect_unix(running.socket());
    ASSERT_TRUE(garbage);
    const auto until = std::chrono::steady_clock::now() + 5s;
    ASSERT_TRUE(write_all(garbage->get(), "GET / HTTP/1.0\r\n\r\n", until));
    auto huge = connect_unix(running.socket());
    ASSERT_TRUE(huge);
    // A valid tag and version with a length of 0xFFFFFFFF, far above the limit. The explicit 9 is
    // the size of the header; no address bytes follow, so the refusal has to come from the length
    // alone.
    ASSERT_TRUE(write_all(huge->get(), std::string("LMUR\x01\xFF\xFF\xFF\xFF", 9), until));
  }
  // Sent after the three bad peers. A full reply shows that the listener got past each of them,
  // and the list below that none of their bytes were taken for an address.
  EXPECT_EQ(send_handoff(running.socket(), "https://after.example/"), (HandoffReply{true, true}));
  EXPECT_EQ(running.opened(), (std::vector<std::string>{"https://after.example/"}));
}

TEST(HandoffTest, AStaleSocketOfADeadInstanceIsReplaced) {
  lumra::testing::TempDir dir;
  {
    // A socket file left behind, with nobody listening.
    sockaddr_un addr{};
    ASSERT_TRUE(fill_unix_address(socket_path_for(dir.path(), "v1.work"), &addr));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    // Binding creates the socket file, and closing the descriptor at the end of the block doesn't
    // remove it. The path then still exists while a connection to it is refused, just as after a
    // crash.
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  }
  // Binding to an existing path fails, so the start only succeeds if the old file is removed
  // first.
  RunningInstance running(dir.path());
  EXPECT_EQ(send_handoff(running.socket(), "https://example.org/"), (HandoffReply{true, true}));
}

}  // namespace
}  // namespace lumra::instance
