/*
 * Asks the X server, over a connection of its own, for the root window's direct children and
 * returns the class of the first match.
 */
#include "window_class.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/x_errors.hpp"

namespace lumra::e2e {

std::optional<WindowClass> main_window_class() {
  // A listed window may close before it is queried, and Xlib's default error handler would then
  // end the test process.
  testing::tolerate_vanished_windows();
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::optional<WindowClass> out;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !out; ++i) {
      char* name = nullptr;
      const bool ours = XFetchName(d, children[i], &name) && name && std::string(name).starts_with("LUMRA");
      if (name) XFree(name);
      XClassHint hint{};
      // A matching window without a class hint doesn't end the search.
      if (!ours || !XGetClassHint(d, children[i], &hint)) continue;
      // Copied into strings before Xlib's buffers are freed.
      out = WindowClass{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return out;
}

}  // namespace lumra::e2e
