#pragma once

// Userscripts in pages: the runtime piece of the page init script, the
// start-up pass that fetches their dependencies, and the bridge a running
// script talks to (admission, values, tabs, error reports) with the one
// way back into a page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"
#include "app/command/command.hpp"
#include "app/router/page_router.hpp"
#include "userscripts/gm_menu.hpp"
#include "userscripts/inject.hpp"

namespace lumra::app::scripts {

// The runtime and its boot call for every script that goes into pages (the
// empty text when none does), and the sites where one of them may run.
[[nodiscard]] userscripts::UserscriptPiece userscript_piece(const App& app);

// Fetches missing requires and resources of every installed script once, on
// its own thread; posts ScriptsUpdated when done, whatever arrived.
void start_script_deps_worker(App& app);
// The same at once for one script just installed or switched on, so it
// needs no restart; asked while a pass for it runs, once that pass ends.
void fetch_script_deps_now(App& app, const std::string& id);
// A dependency pass ended: new files reach the pages, the rows the news.
void script_deps_fetched(App& app, const ScriptsUpdated& e);
// Files changed under the folder: a fresh list, then renewed page scripts.
void reload_scripts_for_pages(App& app);

// The page an admitted message came from: its tab and pane, the sending
// frame's address as the engine reported it (the address @connect's "self"
// means) and that address's host.
struct GmPage {
  userscripts::GmView view{};
  std::string url{};
  std::string host{};
};

// A "gm" page message. Dropped without a word unless its token belongs to an
// installed, enabled script that runs on the sending frame's address, that
// frame is of the page's own origin, and the message names no other origin.
void handle_gm_message(App& app, const router::PageIpcSender& sender, const nlohmann::json& message);

// Hands `payload` (JSON text) to the runtime of one page. Only a page that
// has proved it runs the runtime (an admitted message came from its current
// document) gets it: anywhere else the receiver could be a page's own
// function, and the call carries the bridge secret.
void gm_dispatch(App& app, userscripts::GmView view, const std::string& payload);
// Tells a page's runtime to run the command the user picked.
void gm_menu_command_event(App& app, userscripts::GmView view, const std::string& script, const std::string& id);
// A copy of the commands the scripts of a page registered, oldest first.
[[nodiscard]] std::vector<userscripts::GmMenuCommand> tab_menu_commands(const App& app, userscripts::GmView view);
// A page started loading another document: its commands and its runtime's
// proof go with the old one.
void gm_page_started(App& app, std::uint64_t view_id, bool pane);

// The active tab's page the user works in: its right pane while that is selected.
[[nodiscard]] std::optional<userscripts::GmView> focused_page(App& app);
// "userscriptMenu": runs a command of the focused page. False for other commands.
[[nodiscard]] bool run_userscript_command(App& app, const chrome::ChromeCommand& c);
// Whether `message` carries the seeded music script's id and its token for
// this run: the "proxytab" channel, which no page and no other script has.
[[nodiscard]] bool music_script_token_valid(const App& app, const nlohmann::json& message);


}  // namespace lumra::app::scripts
