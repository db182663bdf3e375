#pragma once

// The page tools that are scripts: each is a fixed text kept with the
// browser's assets, run once in the active page's isolated world, where it
// does its whole work and keeps nothing.

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace lumra::app::page_tools {

// The script of a command ("copyLinks", "copySelection", "findInPage",
// "reader") with the helpers it uses in front; none for another name.
[[nodiscard]] std::optional<std::string> page_script_of(std::string_view command);

// Runs the script in the active tab's page, which takes the keys next,
// closes the open panel and pushes the UI; without a page, says so.
void run_page_script(App& app, const std::string& script);

}  // namespace lumra::app::page_tools
