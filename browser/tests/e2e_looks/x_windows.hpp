#pragma once

// The X server's top-level windows as a window list shows them: title and
// owning process. Xlib's macros stay in the .cpp, away from GoogleTest.

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumra::e2e {

struct TopWindow {
  std::string title;
  pid_t pid = 0;  // from _NET_WM_PID; 0 when the window names none
};

// The mapped top-level windows of the display in DISPLAY.
[[nodiscard]] std::vector<TopWindow> top_windows();

}  // namespace lumra::e2e
