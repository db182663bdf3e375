#pragma once

// The program's windows come and go while a test walks the X server's
// window tree: a window that vanished between the listing and the question
// about it makes Xlib's default error handler end the whole test process.
// With this handler the call just fails and the walk skips that window.

#include <X11/Xlib.h>

namespace lumra::testing {

inline void tolerate_vanished_windows() {
  static const bool installed = [] {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return true;
  }();
  (void)installed;
}

}  // namespace lumra::testing
