#pragma once

#include "app/command/command.hpp"

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

// The password panel's commands; false for a command of another owner or
// one not built here.
[[nodiscard]] bool run_vault_command(App& app, const chrome::ChromeCommand& c);

}  // namespace lumra::app::passwords
