#pragma once

namespace lumra {

// The program's own version: window title, first log line, panic line, and
// the update check compares release tags against it.
inline constexpr const char* kVersion = "1.3.2";
inline constexpr const char* kProductName = "LUMRA";

}  // namespace lumra
