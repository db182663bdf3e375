/*
 * Acts as a separate X client that plays the user: XTest injects pointer and key events into the
 * server, and plain Xlib calls find windows, resize them and read pixels. Callers give coordinates
 * relative to the main window; its position on the root is looked up again for each call, so a
 * window that moved between calls is still hit. Pointer actions move first, wait until the
 * intended window lies under the pointer, and only then press. Operations report failure through
 * their result, and a success means the events were sent, not that the program has handled them.
 */
#include "x_input.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "support/x_errors.hpp"

namespace lumra::e2e {
namespace {

// The top-level window titled "LUMRA ..." among the root's children.
Window find_main_window(Display* d) {
  // XQueryTree lists children from bottom to top, so counting down finds the topmost match: with
  // three children the order is 2, 1, 0. The search is not cached, and 0 means no viewable window
  // has the title.
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && !found;) {
    char* name = nullptr;
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
        XFetchName(d, children[i], &name) && name) {
      if (std::string(name).starts_with("LUMRA")) found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

XInput::XInput() {
  // Xlib's default error handler ends the process, and a window listed by XQueryTree may be
  // destroyed before the next call asks about it.
  testing::tolerate_vanished_windows();
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  // Without XTest the connection is closed at once and the pointer reset, so the destructor does
  // not close it a second time.
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_) XCloseDisplay(display_);
}

// Translates the window's own (0,0) to root coordinates. Callers check ok() first, since display_
// is used here unchecked, and may use x and y only after true.
bool XInput::window_origin(int& x, int& y) {
  const Window w = find_main_window(display_);
  if (!w) return false;
  Window child = 0;
  return XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

// Waits a while for the main window to be what lies under the pointer. A
// tooltip shown at the pointer's last place may still cover the new one
// until the program has seen the motion; a press then would go to the
// tooltip, where a person's slower hand finds it already gone.
void XInput::wait_pointer_over(unsigned long window) {
  // At most 100 rounds of 20 ms, about two seconds; after that the caller presses anyway. The
  // child reported for the root is a direct child of it, the same level at which both window
  // searches look.
  for (int i = 0; i < 100; ++i) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask) ||
        child == window)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool XInput::click(double x, double y, unsigned int button) {
  int ox = 0, oy = 0;
  if (!ok() || !window_origin(ox, oy)) return false;
  // Page positions may be fractional: with the origin at 100, x = 12.5 rounds to 13 and the
  // pointer goes to 113.
  const int sx = ox + static_cast<int>(std::lround(x));
  const int sy = oy + static_cast<int>(std::lround(y));
  XTestFakeMotionEvent(display_, -1, sx, sy, CurrentTime);
  XSync(display_, False);
  wait_pointer_over(find_main_window(display_));
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::drag(double x0, double y0, double x1, double y1, int steps, unsigned int button) {
  int ox = 0, oy = 0;
  if (!ok() || !window_origin(ox, oy) || steps < 1) return false;
  // Each motion is synced on its own, so the server has processed one step before the next is
  // sent. The origin is read once, before the drag.
  const auto at = [&](double x, double y) {
    XTestFakeMotionEvent(display_, -1, ox + static_cast<int>(std::lround(x)), oy + static_cast<int>(std::lround(y)),
                         CurrentTime);
    XSync(display_, False);
  };
  at(x0, y0);
  wait_pointer_over(find_main_window(display_));
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
  // Starts at 1 because the pointer already stands at the start point, and ends exactly on the
  // target: from 10 to 50 in 4 steps gives 20, 30, 40, 50.
  for (int i = 1; i <= steps; ++i) at(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
  return true;
}

// Sends one key down and up, with Shift held around it if needed. On a US layout "a" is level one
// of its key and goes out plain, while "A" is level two of the same key and gets Shift. A keysym
// on no key returns false before anything is sent.
bool XInput::press(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) return false;
  // The character sits on the key's second level when level one differs.
  const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                     XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
  const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
  XSync(display_, False);
  return true;
}

// Stops at the first character it can't send, with those before it already typed: "ab" followed by
// a newline types both letters, then returns false. Bytes of non-ASCII UTF-8 text fall outside the
// range whether char is signed or not.
bool XInput::type(const std::string& text) {
  if (!ok()) return false;
  for (const char c : text) {
    // Printable ASCII keysyms equal their character codes.
    if (c < 0x20 || c > 0x7e || !press(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Takes X keysym names without the XK_ prefix, such as "Return".
bool XInput::key(const std::string& keysym_name) {
  if (!ok()) return false;
  const KeySym sym = XStringToKeysym(keysym_name.c_str());
  return sym != NoSymbol && press(sym);
}

// True means the request reached the server; the program lays itself out later, so a test has to
// poll for the new size.
bool XInput::resize_window(int width, int height) {
  if (!ok()) return false;
  const Window w = find_main_window(display_);
  if (!w) return false;
  XResizeWindow(display_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
  return true;
}

std::optional<std::array<std::uint8_t, 3>> XInput::pixel(int x, int y) {
  int ox = 0, oy = 0;
  if (!ok() || !window_origin(ox, oy)) return std::nullopt;
  // Read from the root window, so the result is what the screen shows at that point, including
  // another window lying on top.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + x, oy + y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long value = XGetPixel(image, 0, 0);
  // Shifts the mask down to bit 0, then scales the channel to 0..255. For a 5-bit mask 0xF800 the
  // shift is 11 and the mask becomes 31, so a raw 31 gives 255 and a raw 16 gives 131.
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

namespace lumra::e2e {

// Looks up every key before pressing one, so an unknown name leaves nothing held down. Keys go
// down in the given order and up in reverse, keeping modifiers held around the last key. Unlike
// press, it adds no Shift by itself.
bool XInput::chord(const std::vector<std::string>& keysym_names) {
  if (!ok() || keysym_names.empty()) return false;
  std::vector<KeyCode> codes;
  for (const std::string& name : keysym_names) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  for (const KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  XSync(display_, False);
  return true;
}

// The viewable pop-up among the root's children: a menu, a drop-down list
// or a select's list (which the toolkit marks as a combo window).
static Window find_popup(Display* d) {
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom kinds[] = {XInternAtom(d, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                        XInternAtom(d, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False),
                        XInternAtom(d, "_NET_WM_WINDOW_TYPE_COMBO", False)};
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && !found;) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // Reads up to eight atoms, as a window may list several types in order of preference; one
    // match is enough. Xlib returns 32-bit items as an array of C longs, which is why the data can
    // be read as Atom.
    if (XGetWindowProperty(d, children[i], type, 0, 8, False, XA_ATOM, &actual, &format, &items, &left, &data) ==
            Success &&
        data != nullptr) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long k = 0; k < items && !found; ++k)
        for (const Atom kind : kinds) found = found ? found : (atoms[k] == kind ? children[i] : 0);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}

bool XInput::menu_shown() { return ok() && find_popup(display_) != 0; }

// The position is relative to the main window, ready for click_menu: a pop-up at 340,220 on the
// root with the window at 100,50 gives 240,170.
std::optional<std::array<int, 4>> XInput::menu_rect() {
  int ox = 0, oy = 0;
  if (!ok() || !window_origin(ox, oy)) return std::nullopt;
  const Window popup = find_popup(display_);
  XWindowAttributes attrs{};
  if (!popup || !XGetWindowAttributes(display_, popup, &attrs)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display_, popup, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return std::nullopt;
  return std::array<int, 4>{x - ox, y - oy, attrs.width, attrs.height};
}

bool XInput::click_menu(double x, double y) {
  int ox = 0, oy = 0;
  if (!ok() || !window_origin(ox, oy)) return false;
  const Window popup = find_popup(display_);
  if (!popup) return false;
  XTestFakeMotionEvent(display_, -1, ox + static_cast<int>(std::lround(x)), oy + static_cast<int>(std::lround(y)),
                       CurrentTime);
  XSync(display_, False);
  // Waits for the pop-up rather than the main window, which is why click does not serve here: over
  // a menu it would wait out its full time.
  wait_pointer_over(popup);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XInput::take_focus_away() {
  if (!ok()) return false;
  // Destroys the window of an earlier call, so repeated calls don't pile up windows.
  give_focus_back();
  const Window root = DefaultRootWindow(display_);
  other_window_ = XCreateSimpleWindow(display_, root, 0, 0, 60, 40, 0, 0, 0);
  XMapRaised(display_, other_window_);
  XSync(display_, False);
  // The server refuses focus to a window that is not viewable, and mapping may take a moment when
  // a window manager handles it.
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(display_, other_window_, &attrs) && attrs.map_state == IsViewable) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XSetInputFocus(display_, other_window_, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  return true;
}

// Does not focus the main window itself: destroying the focused window makes the server revert to
// PointerRoot, as asked for above, so keys then go to whatever lies under the pointer. Does
// nothing if no such window exists.
void XInput::give_focus_back() {
  if (!ok() || other_window_ == 0) return;
  XDestroyWindow(display_, other_window_);
  other_window_ = 0;
  XSync(display_, False);
}

}  // namespace lumra::e2e
