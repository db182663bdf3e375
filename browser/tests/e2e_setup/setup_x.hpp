#pragma once

// Real clicks, keys and screen pixels aimed at the setup window, found by
// its window class (its title is not Latin-1, which the older title
// property cannot carry).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace lumra::e2e {

class SetupX {
 public:
  SetupX();
  ~SetupX();
  SetupX(const SetupX&) = delete;
  SetupX& operator=(const SetupX&) = delete;

  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  bool click(double x, double y);
  // Button 1 pressed at a point and held, then moved and released at another.
  bool press_at(double x, double y);
  bool release_at(double x, double y);
  bool key(const std::string& keysym_name);
  // Printable ASCII, one key press each (with Shift where the map needs it).
  bool type(const std::string& text);
  // Keys held together in order ({"Control_L", "a"}).
  bool chord(const std::vector<std::string>& keysym_names);
  // The window's title (_NET_WM_NAME, UTF-8); empty without a window.
  std::string title();
  // What the screen shows at a point of the window's client area.
  std::optional<std::array<std::uint8_t, 3>> pixel(int x, int y);

 private:
  unsigned long window();
  bool press(unsigned long keysym);
  ::_XDisplay* display_ = nullptr;
};

}  // namespace lumra::e2e
