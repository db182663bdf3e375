#pragma once

// Network requests and downloads of admitted userscripts: the limits and
// the route are applied here on the main thread, the request itself runs on
// a worker of its own, and every event goes back to the sending view as a
// GmReply.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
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

// An "abort" message: stops the transfer of the request `reqId` that this
// script started from this page; any other is left alone.
void gm_abort(App& app, const GmPage& page, const userscripts::InstalledScript& script,
              const nlohmann::json& message);

// The answer to one GmCookies event. The worker waits for it within a
// limit (the main thread owes it nothing: a tab closing, a slow engine);
// the first answer counts and a late one is dropped.
struct GmCookieWait {
  void answer(std::optional<std::string> cookie);
  // None when no cookie, no answer within `limit`, or `aborted` was set.
  [[nodiscard]] std::optional<std::string> wait(std::chrono::milliseconds limit, const std::atomic<bool>& aborted);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  std::optional<std::string> cookie_;
};

// A worker asks for the cookies of a redirect's address: read from the
// sending page's own view (its route's store; a private tab's own), as
// long as the setting still allows them.
void gm_cookies_wanted(App& app, const GmCookies& e);

}  // namespace lumra::app::scripts
