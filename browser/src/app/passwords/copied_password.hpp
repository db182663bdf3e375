#pragma once

// A password the user copied from the password panel leaves the clipboard
// after a while, unless the clipboard has been given something else since.
// The clipboard itself keeps what it is to take back.

#include <chrono>
#include <cstdint>

#include "base/time.hpp"

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

inline constexpr std::chrono::seconds kCopiedPasswordHold{30};

// The UI page copied the shown password of entry `id`: the clipboard takes
// it back after kCopiedPasswordHold. Only the password the vault shows counts.
void note_password_copied(App& app, std::uint64_t id);

// Housekeeping: a copied password whose time is up leaves the clipboard if
// it is still there; the status line says so.
void expire_copied_password(App& app, base::MonotonicTime now);

// Tests: the copied password's time is up `after` from now.
void shorten_copied_password_hold(App& app, std::chrono::milliseconds after);

}  // namespace lumra::app::passwords
