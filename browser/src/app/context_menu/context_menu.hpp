#pragma once

// The page context menu the UI page draws over the page area (in the look
// that asks for it): opened for a right click or the menu key in the active
// tab, and its actions, which always address the active tab.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::context_menu {

// What the page's menu is built from; member names are the UI page's.
struct MenuData {
  std::uint64_t tab = 0;
  std::int32_t x = 0;  // UI-page coordinates
  std::int32_t y = 0;
  std::uint32_t kind = 0;  // 1 image, 2 selection
  bool editable = false;
  bool back = false;
  bool forward = false;
  bool paste = false;
  std::string link{};
  std::string src{};
  std::string sel{};
  std::string page{};
  std::string search_engine{};  // the setting's value
};

[[nodiscard]] nlohmann::json menu_json(const MenuData& data);

// The "engine" and "engineName" of the menu for a `search_engine` setting.
[[nodiscard]] std::pair<std::string, std::string> engine_of(std::string_view setting);

// A request of the engine or of the page's menu key. Dropped unless it comes
// from the active tab in the look with the browser's own menu. A click in
// an editable field or on a selection first asks the page for the selected
// text (the engine does not report it), then opens.
void open_context_menu_js(App& app, const ShowContextMenu& request);

// "ctxAct": hides the menu, runs the action, pushes.
void context_menu_command(App& app, const chrome::ChromeCommand& command);

// Closes the menu on the core's side (window resized, tab switched).
void hide_context_menu(App& app);

// Whether "open link/image" may open `target` from a page at `page_url`.
[[nodiscard]] bool may_open(std::string_view target, std::string_view page_url);

}  // namespace lumra::app::context_menu
