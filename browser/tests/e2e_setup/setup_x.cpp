/*
 * Drives one window on the X display with synthetic XTest input, and reads back its title and
 * screen colours. The display connection is the sole state: pointer, title and pixel calls look
 * the window up again through window() and work out its position afresh, so it may move or be
 * recreated between calls. Key events name no window and go to whatever holds the focus, so a
 * caller has to focus the target first, usually with a click.
 */
#include "setup_x.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "support/x_errors.hpp"

namespace lumra::e2e {

SetupX::SetupX() {
  // A window listed by window() can be destroyed before it is queried, and Xlib's default error
  // handler ends the process on such an error.
  testing::tolerate_vanished_windows();
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  // A display without XTest is treated like no display, so ok() answers for both.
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
  // XQueryTree lists children bottom to top, so walking backwards finds the topmost match. Testing
  // i-- > 0 copes with a count of zero and still reaches index 0.
  for (unsigned int i = count; i-- > 0 && !found;) {
    XWindowAttributes attrs{};
    XClassHint hint{};
    // The class hint is asked for last, because its strings are allocated and have to be freed
    // below.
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

// Leaves button 1 down on success; release_at() has to follow, or later input acts as a drag.
bool SetupX::press_at(double x, double y) {
  if (!ok()) return false;
  const Window w = window();
  int ox = 0, oy = 0;
  Window child = 0;
  // Translating (0, 0) gives the window's origin on the root. With the origin at (100, 50), x =
  // 20.6 becomes 100 + 21 = 121.
  if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child)) return false;
  XTestFakeMotionEvent(display_, -1, ox + static_cast<int>(std::lround(x)), oy + static_cast<int>(std::lround(y)),
                       CurrentTime);
  XSync(display_, False);
  // XSync only proves that the server handled the motion; the pause lets the client react before
  // the button goes down.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  return true;
}

bool SetupX::release_at(double x, double y) {
  if (!ok()) return false;
  const Window w = window();
  int ox = 0, oy = 0;
  Window child = 0;
  if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child)) return false;
  XTestFakeMotionEvent(display_, -1, ox + static_cast<int>(std::lround(x)), oy + static_cast<int>(std::lround(y)),
                       CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  return true;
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

// Does not check ok() itself; key() and type() do so before calling.
bool SetupX::press(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) return false;
  // The character sits on the key's second level when level one differs.
  const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                     XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
  const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
  // For 'A', level one holds 'a' and level two 'A', so Shift wraps the key; for 'a', level one
  // already matches.
  if (shift) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool SetupX::key(const std::string& keysym_name) {
  if (!ok()) return false;
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  return sym != NoSymbol && press(sym);
}

bool SetupX::type(const std::string& text) {
  if (!ok()) return false;
  // Stops at the first character it cannot send, with the earlier ones already typed.
  for (const char c : text) {
    // Printable ASCII keysyms equal their character codes.
    if (c < 0x20 || c > 0x7e || !press(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool SetupX::chord(const std::vector<std::string>& keysym_names) {
  if (!ok() || keysym_names.empty()) return false;
  std::vector<KeyCode> codes;
  // All names are resolved before the first event, so an unknown one fails without leaving a key
  // held.
  for (const std::string& name : keysym_names) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  // Reverse order keeps the modifier down until last: Control down, a down, a up, Control up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  XSync(display_, False);
  return true;
}

std::string SetupX::title() {
  if (!ok()) return {};
  const Window w = window();
  if (!w) return {};
  const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // The length counts 32-bit units, so at most 4096 bytes of the title are read.
  if (XGetWindowProperty(display_, w, name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    out.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data) XFree(data);
  return out;
}

std::optional<std::array<std::uint8_t, 3>> SetupX::pixel(int x, int y) {
  if (!ok()) return std::nullopt;
  const Window w = window();
  int ox = 0, oy = 0;
  Window child = 0;
  if (!w || !XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child)) {
    return std::nullopt;
  }
  // Reading the root rather than the window returns what is really on screen, including another
  // window lying on top.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + x, oy + y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long value = XGetPixel(image, 0, 0);
  // Shifts the mask down to bit 0 and scales the channel to 0-255. Mask 0xf800 gives shift 11 and
  // mask 31, so a raw 16 becomes 16 * 255 / 31 = 131.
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
