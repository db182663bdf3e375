#pragma once

#include <string>

namespace lumra::entry {

// Is the web engine that every window content needs present?
struct EngineCheck {
  bool found = true;
  std::string report;  // one line for the log when not empty
};

// Logs where the web-process extension lies and, when the engine library
// cannot be loaded, warns and tells the user; the entry then stops.
[[nodiscard]] EngineCheck check_engine();

}  // namespace lumra::entry
