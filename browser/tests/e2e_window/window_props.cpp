/*
 * Opens its own connection to the X server, walks the root window's direct children to the first
 * viewable one named "LUMRA..." that has readable Motif hints, and returns their decorations word.
 * A window that a window manager has put inside a frame is no longer a direct child, so it is not
 * found. All that Xlib hands out is freed before the return.
 */
#include "window_props.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace lumra::e2e {

std::optional<long> asked_decorations() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  std::optional<long> out;
  // True means the atom is only looked up, not created: None tells that no client has named the
  // property yet.
  const Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", True);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (hints != None && XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !out; ++i) {
      char* name = nullptr;
      XWindowAttributes attrs{};
      const bool ours = XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
                        XFetchName(d, children[i], &name) && name && std::string(name).starts_with("LUMRA");
      if (name) XFree(name);
      if (!ours) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // The length 5 counts 32-bit units, but Xlib delivers format 32 items as C longs, hence the
      // cast to long below even where a long has 64 bits.
      if (XGetWindowProperty(d, children[i], hints, 0, 5, False, AnyPropertyType, &type, &format, &items, &after,
                             &data) == Success &&
          data != nullptr && format == 32 && items >= 3) {
        const long* words = reinterpret_cast<const long*>(data);
        // flags bit 1: the decorations word is meant.
        out = (words[0] & 2) ? words[2] : -1;
      }
      if (data) XFree(data);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return out;
}

}  // namespace lumra::e2e
