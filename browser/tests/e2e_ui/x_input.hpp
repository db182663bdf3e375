#pragma once

// Real pointer and key events through the X server (XTest), aimed at the
// program's main window, as a user's hand would give them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace lumra::e2e {

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  // A click at a point of the main window's client area: button 1 left,
  // 3 right.
  bool click(double x, double y, unsigned int button = 1);
  // A button (1 left, 3 right) pressed at one point, moved in `steps` even
  // steps to the other, released there.
  bool drag(double x0, double y0, double x1, double y1, int steps = 8, unsigned int button = 1);
  // Printable ASCII, one key press per character (with Shift where the
  // keyboard map needs it).
  bool type(const std::string& text);
  // One named key ("Return", "Escape").
  bool key(const std::string& keysym_name);
  // Resizes the main window from outside, as a window manager does.
  bool resize_window(int width, int height);
  // The red, green and blue the screen shows at a point of the main
  // window's client area.
  std::optional<std::array<std::uint8_t, 3>> pixel(int x, int y);
  // Keys held together, pressed in the given order and released in reverse
  // ({"Control_L", "t"} is Ctrl+T).
  bool chord(const std::vector<std::string>& keysym_names);
  // True while a pop-up menu window (the engine's own context menu, say)
  // is on the screen.
  bool menu_shown();
  // The shown pop-up menu or drop-down list (a select's options), as x, y,
  // width and height in the main window's client coordinates.
  std::optional<std::array<int, 4>> menu_rect();
  // A click at a point of the shown pop-up menu, in the same coordinates.
  bool click_menu(double x, double y);
  // Another program's window takes the keyboard focus, as when the user
  // switches to another program; give_focus_back closes it again.
  bool take_focus_away();
  void give_focus_back();

 private:
  bool window_origin(int& x, int& y);
  void wait_pointer_over(unsigned long window);
  bool press(unsigned long keysym);

  ::_XDisplay* display_ = nullptr;
  unsigned long other_window_ = 0;
};

}  // namespace lumra::e2e
