#pragma once

// Network requests and downloads of admitted userscripts: the limits and
// the route are applied here on the main thread, the request itself runs on
// a worker of its own, and every event goes back to the sending view as a
// GmReply.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "userscripts/store.hpp"

namespace lumra::app::scripts {

// An "xhr" or "download" message of `script`, admitted from `page`: the
// host of the page's frame address is the "self" of the script's @connect
// list, and every answer goes back to that page (tab and pane).
void gm_request(App& app, const GmPage& page, const userscripts::InstalledScript& script,
                const nlohmann::json& message);

}  // namespace lumra::app::scripts
