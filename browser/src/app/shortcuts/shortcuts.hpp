#pragma once

// The browser's keyboard shortcuts. A combination is written with its
// modifiers in the fixed order "ctrl+", "alt+", "shift+" and the key's name
// ("ctrl+shift+t", "alt+arrowleft", "f11"; letters and digits by their place
// on the keyboard). The main window takes them from a page before the page
// sees them (the page script forwards them as the message "key" wherever a
// key still reaches it), the UI page sends the command "key"; all come here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace lumra::app::shortcuts {

// What the table needs to know of the window.
struct KeyContext {
  std::vector<std::uint64_t> tab_ids{};  // strip order
  std::size_t active = 0;
  bool pane_selected = false;  // the active tab's right pane has the focus
};

// The UI command a combination runs, or none for a combination outside the
// table (or one that has nothing to act on). One command is the core's
// own: {"cmd":"inspectFocused"} opens the developer tools of the view that
// has the focus.
[[nodiscard]] std::optional<nlohmann::json> command_for(std::string_view combo, const KeyContext& context);

// Every combination of the table, so the UI page takes exactly these from
// its fields and leaves every other key (capital letters, Ctrl+Backspace,
// Alt+Enter) to the field that has the focus.
[[nodiscard]] std::vector<std::string> table_combos();

// The combinations a page never sees: the window takes them from it (and
// the page script forwards them where a key still reaches the page).
[[nodiscard]] bool taken_from_pages(std::string_view combo);

// Runs the combination's command; anything else is ignored.
void run_shortcut(App& app, const std::string& combo);

// The developer tools of the active tab's selected view (its right pane
// when that has the focus), when it has one.
void open_devtools(App& app);

}  // namespace lumra::app::shortcuts
