#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace lumra::testing {

// An X server of this test process alone, so that windows of tests running
// in parallel on the shared display never cover each other's pixels or
// catch each other's clicks. Falls back to the shared display when Xvfb is
// missing. Call before the toolkit opens the display (before gtk init).
//
// The display number comes from numbers nobody picks by hand, and is held
// by the lock file /tmp/.X<n>-lock as well as by the socket; only clients
// with this process's cookie may connect. Xvfb under -displayfd writes no
// lock file: xvfb-run or a person choosing a free number by the lock files
// took a test's number, their Xvfb failed quietly, and what they started
// for that display ran on the test's screen.
class PrivateDisplay {
 public:
  // The first call decides the screen size for the whole process.
  static void use(const char* screen = "1280x800x24") { static PrivateDisplay display(screen); }

 private:
  static constexpr int kFirst = 300, kSpan = 700, kTries = 60;

  explicit PrivateDisplay(const char* screen) {
    char pattern[] = "/tmp/lumra-x-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    const std::string cookie = random_cookie();
    // Spread over the range by process, so parallel tests rarely try the
    // same number first.
    const int offset = static_cast<int>(::getpid() % kSpan);
    for (int i = 0; i < kTries; ++i) {
      const int number = kFirst + (offset + i) % kSpan;
      write_authority(number, cookie);
      switch (start_server(number, screen)) {
        case Start::running:
          if (!take_lock(number)) {
            stop_server();
            continue;
          }
          setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
          setenv("XAUTHORITY", authority().c_str(), 1);
          return;
        case Start::taken:
          continue;
        case Start::no_server:
          break;
      }
      break;
    }
    std::cerr << "no private X server; the shared display stays. Xvfb said:\n"
              << std::ifstream(folder_ / "xvfb.log").rdbuf() << "\n";
  }
  ~PrivateDisplay() {
    stop_server();
    if (!lock_.empty()) unlink(lock_.c_str());
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  enum class Start { running, taken, no_server };

  void stop_server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The lock file as X servers write it (the server's process id in eleven
  // characters), linked into place whole. A lock whose process is gone is
  // stale and replaced, as the servers do.
  bool take_lock(int number) {
    const std::string path = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string draft = (folder_ / "lock").string();
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid_));
    std::ofstream(draft, std::ios::binary | std::ios::trunc) << text;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (link(draft.c_str(), path.c_str()) == 0) {
        lock_ = path;
        unlink(draft.c_str());
        return true;
      }
      long holder = 0;
      if (std::ifstream(path) >> holder && holder > 0 && (kill(static_cast<pid_t>(holder), 0) == 0 || errno != ESRCH))
        break;
      unlink(path.c_str());
    }
    unlink(draft.c_str());
    return false;
  }

  [[nodiscard]] std::filesystem::path authority() const { return folder_ / "Xauthority"; }

  static std::string random_cookie() {
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
    return cookie;
  }

  // One entry for any host on this display number, in the Xauthority layout
  // (big-endian lengths before each field).
  void write_authority(int number, const std::string& cookie) const {
    const auto field = [](std::string& out, const std::string& value) {
      out += static_cast<char>(value.size() >> 8);
      out += static_cast<char>(value.size() & 0xff);
      out += value;
    };
    std::string entry = {static_cast<char>(0xff), static_cast<char>(0xff)};  // FamilyWild
    field(entry, "");
    field(entry, std::to_string(number));
    field(entry, "MIT-MAGIC-COOKIE-1");
    field(entry, cookie);
    std::ofstream(authority(), std::ios::binary | std::ios::trunc) << entry;
  }

  Start start_server(int number, const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return Start::no_server;
    const std::string display = ":" + std::to_string(number);
    const std::string log = (folder_ / "xvfb.log").string();
    const std::string auth = authority().string();
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      // Its complaints about numbers already taken go to a file, read when
      // no server could start.
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-auth", auth.c_str(), "-screen", "0",
             screen, "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients; if it cannot
    // start, the pipe closes with nothing written.
    std::string written;
    char c = 0;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') written += c;
    close(fds[0]);
    if (pid > 0 && written == std::to_string(number)) {
      pid_ = pid;
      return Start::running;
    }
    if (pid <= 0) return Start::no_server;
    if (!written.empty()) kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? Start::no_server : Start::taken;
  }

  std::filesystem::path folder_;
  std::string lock_;
  pid_t pid_ = -1;
};

}  // namespace lumra::testing
