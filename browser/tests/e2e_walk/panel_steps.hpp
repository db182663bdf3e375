#pragma once

// The steps of a walk through the program's side panels as a user takes
// it: each panel opened from its toolbar button, its menu row or its key.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui_fixture.hpp"

namespace lumra::e2e {

// Every panel name the UI page may ask for.
inline const char* const kPanels[] = {"about",     "adblock", "ai",      "backup",      "bookmarks", "clean",
                                      "custom",    "downloads", "extensions", "groups", "history", "import",
                                      "menu",      "monitor", "music",   "passwords",   "performance", "profile",
                                      "pwmenu",    "qr",      "sets",    "settings",    "shield",    "spaces",
                                      "tabs",      "tasks",   "translate", "vpn",       "warp"};

// A JavaScript string literal of `text`.
std::string js_text(const std::string& text);

class PanelSteps : public UiSession {
 protected:
  // Polls without failing: for openers that may not exist.
  static bool poll(testing::LumraProcess& p, const std::function<bool(const json&)>& holds, std::chrono::seconds limit);
  static std::function<bool(const json&)> panel_is(const std::string& name);

  // Closing is not what is walked: the page's own close request.
  void close_panel(testing::LumraProcess& p);
  // The main menu, from the toolbar's menu button.
  void open_menu(testing::LumraProcess& p);
  // Marks the first shown element the finder returns so a real click can
  // find it; false when there is none.
  bool mark(testing::LumraProcess& p, const std::string& finder);
  // A row of the main menu by its label, or by its data-testid.
  void menu_row(testing::LumraProcess& p, const std::string& label);
  void menu_testid(testing::LumraProcess& p, const std::string& id);
  // Keys pressed with the page holding the focus, as after reading it.
  void page_keys(testing::LumraProcess& p, const std::vector<std::string>& names);
  // Keys pressed with the focus in the address field.
  void bar_keys(testing::LumraProcess& p, const std::vector<std::string>& names);
  // Scrolls the element into view as the user's wheel would, waits until
  // it stands still there, then clicks it.
  void press_shown(testing::LumraProcess& p, const std::string& selector);
  // For a panel without a known opener: a shown button or menu row that
  // carries the panel's own title, as a user would look for one.
  bool search_opener(testing::LumraProcess& p, const std::string& name);

  // Opens the panel `name` where a user finds it and waits until the
  // program and the page show it. A failure is reported for an opener that
  // does not open its panel. The address bar's key ("pwmenu") shows only
  // for a site the vault holds a login of.
  enum class Opened { yes, no_opener, failed };
  Opened open_panel(testing::LumraProcess& p, const std::string& name);
};

}  // namespace lumra::e2e
