#pragma once

// The WM_CLASS of the program's top-level window, read from the X server.

#include <optional>
#include <string>

namespace lumra::e2e {

struct WindowClass {
  std::string res_name;
  std::string res_class;
};

// Of the top-level window whose name starts with "LUMRA"; nullopt when there
// is none or it carries no class.
std::optional<WindowClass> main_window_class();

}  // namespace lumra::e2e
