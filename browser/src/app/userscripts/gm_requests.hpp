#pragma once

// Network requests and downloads of admitted userscripts: the limits and
// the route are applied here on the main thread, the request itself runs on
// a worker of its own, and every event goes back to the sending view as a
// GmReply.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"
#include "userscripts/store.hpp"

namespace lumra::app::scripts {

// An "xhr" or "download" message of `script`, admitted from `view_id`.
// `page_address` is the address of the page the script runs in: its host is
// the "self" of the script's @connect list.
void gm_request(App& app, std::uint64_t view_id, const userscripts::InstalledScript& script,
                const std::string& page_address, const nlohmann::json& message);

}  // namespace lumra::app::scripts
