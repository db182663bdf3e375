#pragma once

#include <string>

namespace lumra::entry {

// Is the web engine that every window content needs present?
struct EngineCheck {
  bool found = true;
  std::string report;  // one line for the log when not empty
};

// Seam for the WebKitGTK presence check and its log report: the check that
// the engine's library and helper processes are installed plugs in here,
// and the entry stops with a message when it says "not found". Until then
// the engine counts as found and there is no report line.
[[nodiscard]] EngineCheck check_engine();

}  // namespace lumra::entry
