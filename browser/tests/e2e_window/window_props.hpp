#pragma once

// What the program's main window asked of the X server, read as a window
// manager reads it.

#include <optional>

namespace lumra::e2e {

// The decorations the program asked of a window manager for its window
// (the Motif hints' "decorations" word; -1 when the word is not meant), or
// none when it asked nothing.
std::optional<long> asked_decorations();

}  // namespace lumra::e2e
