/*
 * Spawns the program with an edited copy of this process's environment and drives it over a Unix
 * socket in a temporary folder. The constructor only spawns; the connection is made on demand,
 * once the socket file exists, and then kept for later requests. Every check for the program's end
 * goes through running(), which reaps the child and stores its status. The destructor relies on
 * this to collect a killed program before it deletes the folder.
 */
#include "support/lumra_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace lumra::testing {
namespace {

using Clock = std::chrono::steady_clock;

// An exit code passes through unchanged; death by SIGKILL (9) gives 137.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

LumraProcess::LumraProcess(ProcessOptions options) {
  char pattern[] = "/tmp/lumra-run-XXXXXX";
  if (char* made = ::mkdtemp(pattern)) folder_ = made;
  // Each program gets a runtime folder of its own, so parallel tests never
  // meet in one profile's single-instance lock.
  if (!folder_.empty() && !options.env.contains("XDG_RUNTIME_DIR")) options.env["XDG_RUNTIME_DIR"] = folder_.string();
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    // Inherited entries that are replaced or unset are left out here, so no name appears twice
    // once options.env is appended.
    bool drop = options.env.contains(name);
    for (const auto& u : options.unset) drop = drop || name == u;
    if (!drop) env_texts.push_back(text);
  }
  for (const auto& [name, value] : options.env) env_texts.push_back(name + "=" + value);

  std::vector<std::string> arg_texts = {options.binary.string()};
  arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
  if (options.driver && !folder_.empty()) {
    socket_ = folder_ / "driver.sock";
    arg_texts.push_back("--test-driver");
    arg_texts.push_back(socket_.string());
  }
  // These pointers refer into arg_texts and env_texts, so both must be complete first: a later
  // push_back could move the strings.
  std::vector<char*> argv;
  for (auto& t : arg_texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);
  if (::posix_spawn(&pid_, arg_texts[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

LumraProcess::~LumraProcess() {
  if (fd_ >= 0) ::close(fd_);
  if (running()) {
    ::kill(pid_, SIGKILL);
    (void)wait_exit(std::chrono::seconds(10));
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool LumraProcess::running() {
  // A stored status ends the polling for good, since a reaped pid can't be waited for again and
  // may be reused by the system.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = decode_status(status);
    return false;
  }
  return true;
}

std::optional<int> LumraProcess::wait_exit(std::chrono::milliseconds limit) {
  // running() is asked before the clock, so even a zero limit picks up a program that has already
  // ended.
  const auto end = Clock::now() + limit;
  while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return status_;
}

bool LumraProcess::connect_driver() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  if (socket_.empty() || !std::filesystem::exists(socket_, ec)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying one byte less than the zeroed array holds keeps the path terminated.
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool LumraProcess::wait_driver(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end && running()) {
    if (connect_driver()) {
      auto answer = request(R"({"op":"ping"})");
      return answer && answer->find("\"ok\":true") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::optional<std::string> LumraProcess::request(const std::string& json_line) {
  if (!connect_driver()) return std::nullopt;
  const std::string out = json_line + "\n";
  // MSG_NOSIGNAL turns a closed peer into a failed send; otherwise SIGPIPE could end the test
  // process.
  if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return std::nullopt;
  while (true) {
    // The stream keeps no message borders: a line may arrive in pieces, and bytes after its
    // newline stay in buffer_ for the next request.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

int run_to_end(ProcessOptions options, std::chrono::milliseconds limit) {
  LumraProcess process(std::move(options));
  if (!process.started()) return -1;
  // The limit applies to each wait separately, so a slow start takes nothing from the time allowed
  // for closing.
  if (process.wait_driver(limit)) (void)process.request(R"({"op":"close"})");
  return process.wait_exit(limit).value_or(-1);
}

}  // namespace lumra::testing
