/*
 * Takes one snapshot of the root window's direct children over an X connection of its own, so
 * callers poll by calling again; without a display the list is empty.
 */
#include "x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumra::e2e {

// The mapped top-level windows of the X server with their titles and the
// process that owns each (_NET_WM_PID).
std::vector<TopWindow> top_windows() {
  std::vector<TopWindow> out;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return out;
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // True looks up an existing atom only: if no client has interned it, this is None and every pid
  // stays 0.
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attrs{};
      char* name = nullptr;
      if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      // A window without a WM_NAME is left out of the list.
      if (!XFetchName(d, children[i], &name) || !name) continue;
      TopWindow w{name, 0};
      XFree(name);
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (pid_atom != None &&
          XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data) {
        // Xlib returns format-32 items as longs, eight bytes each on 64-bit Linux, hence the
        // unsigned long read.
        if (items == 1 && format == 32) w.pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
      }
      out.push_back(std::move(w));
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return out;
}

}  // namespace lumra::e2e
