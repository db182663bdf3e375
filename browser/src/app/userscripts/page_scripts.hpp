#pragma once

// Userscripts in pages: the runtime piece of the page init script, the
// start-up pass that fetches their dependencies, and the bridge a running
// script talks to (admission, values, tabs, error reports) with the one
// way back into a page.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"

namespace lumra::app::scripts {

// The runtime and its boot call for every script that goes into pages, or
// the empty text when none does.
[[nodiscard]] std::string userscript_piece(const App& app);

// Fetches missing requires and resources of every installed script once, on
// its own thread; posts ScriptsUpdated when something new arrived.
void start_script_deps_worker(App& app);
// The dependency pass found new files: a fresh list, then fresh page scripts.
void reload_scripts_for_pages(App& app);

// A "gm" page message from `view_id`. Dropped without a word unless its
// token belongs to an installed, enabled script that runs on that tab's page.
void handle_gm_message(App& app, std::uint64_t view_id, const nlohmann::json& message);

// Whether `message` carries the seeded music script's id and its token for
// this run: the "proxytab" channel, which no page and no other script has.
[[nodiscard]] bool music_script_token_valid(const App& app, const nlohmann::json& message);

// Hands `payload` (JSON text) to the runtime of `view_id`. Only a view that
// has proved it runs the runtime (an admitted message came from it) gets
// it: anywhere else the receiver could be a page's own function, and the
// call carries the bridge secret.
void gm_dispatch(App& app, std::uint64_t view_id, const std::string& payload);

}  // namespace lumra::app::scripts
