#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lumra::testing {

// An X server of this test process alone, so that windows of tests running
// in parallel on the shared display never cover each other's pixels or
// catch each other's clicks. Falls back to the shared display.
// Call before the toolkit opens the display (before gtk init).
class PrivateDisplay {
 public:
  // The first call decides the screen size for the whole process.
  static void use(const char* screen = "1280x800x24") { static PrivateDisplay display(screen); }

 private:
  explicit PrivateDisplay(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients; if it cannot
    // start, the pipe closes and the shared display stays.
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  pid_t pid_ = -1;
};

}  // namespace lumra::testing
