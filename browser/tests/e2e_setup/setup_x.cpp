#include "setup_x.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "support/x_errors.hpp"

namespace lumra::e2e {

SetupX::SetupX() {
  testing::tolerate_vanished_windows();
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

SetupX::~SetupX() {
  if (display_) XCloseDisplay(display_);
}

unsigned long SetupX::window() {
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_back, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && !found;) {
    XWindowAttributes attrs{};
    XClassHint hint{};
    if (XGetWindowAttributes(display_, children[i], &attrs) && attrs.map_state == IsViewable &&
        attrs.width > 100 && XGetClassHint(display_, children[i], &hint)) {
      if (hint.res_name && std::strcmp(hint.res_name, "lumra-setup") == 0) found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

bool SetupX::click(double x, double y) {
  if (!ok()) return false;
  const Window w = window();
  int ox = 0, oy = 0;
  Window child = 0;
  if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child)) return false;
  XTestFakeMotionEvent(display_, -1, ox + static_cast<int>(std::lround(x)), oy + static_cast<int>(std::lround(y)),
                       CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool SetupX::key(const std::string& keysym_name) {
  if (!ok()) return false;
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
  return true;
}

std::optional<std::array<std::uint8_t, 3>> SetupX::pixel(int x, int y) {
  if (!ok()) return std::nullopt;
  const Window w = window();
  int ox = 0, oy = 0;
  Window child = 0;
  if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child)) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + x, oy + y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long value = XGetPixel(image, 0, 0);
  auto channel = [value](unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return static_cast<std::uint8_t>(mask ? ((value >> shift) & mask) * 255 / mask : 0);
  };
  std::array<std::uint8_t, 3> rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

}  // namespace lumra::e2e
