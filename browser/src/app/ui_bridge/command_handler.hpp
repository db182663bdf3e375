#pragma once

// The App's one handler of the UI page's commands. Every command name of
// the row table reaches an owner here; a command whose feature is not built
// yet answers visibly instead of doing nothing, and is listed once in
// `not_built_commands`, so what is missing is one list.

#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::commands {

// Parses one message as the UI page posted it and runs it. Malformed text,
// an unknown name or a missing required member is dropped without a trace.
void handle_chrome_command(App& app, std::string_view text);

// Runs one parsed command on its owner.
void run_command(App& app, const chrome::ChromeCommand& command);

// The commands whose feature is not built yet, in table order.
[[nodiscard]] std::span<const std::string_view> not_built_commands();
[[nodiscard]] bool is_not_built(std::string_view name);

// The visible answer of such a command: the status text below and one log line.
[[nodiscard]] std::string not_built_status(std::string_view name);

}  // namespace lumra::app::commands
